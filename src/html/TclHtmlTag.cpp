/*
 * Represents one parsed tag: its name, its owner, its parser, its attributes and its source text.
 * The source is either a copy in FTagSource or, when m_SourceStart is not negative, a slice of the
 * parser's HTML. Process drives each tag through the parser in a fixed order: join the current
 * table cell, Register into the parser's lists, parse attributes, fire the generic tag event,
 * Notify, then fire the cell event. Typed tags override Register, Notify and IsCellContent to
 * change those steps.
 */
#include "html/TclHtmlTag.h"

#include <stdexcept>
#include <string>

#include "html/HtmlText.h"
#include "html/TclHtmlAttribute.h"
#include "html/TclHtmlParser.h"
#include "html/TclHtmlTags.h"

using zorvane::html::SameText;

// The enclosing form is fixed here from the owner's FormAtOrAbove: a TclHtmlForm owner gives that
// form, and no owner gives nullptr.
TclHtmlTag::TclHtmlTag(const QString& AName, const QString& ATagSource, TclHtmlTag* AOwner,
                       TclHtmlParser* AParser)
    : FName(AName), FOwner(AOwner), FParser(AParser), FTagSource(ATagSource),
      m_EnclosingForm(AOwner != nullptr ? AOwner->FormAtOrAbove() : nullptr)
{}

TclHtmlTag::~TclHtmlTag()
{
    ClearAttributes();
}

QStringView TclHtmlTag::SourceView() const
{
    // A negative start means the source was stored as its own copy; otherwise it is m_SourceLength
    // characters of the parser's HTML from m_SourceStart.
    if (m_SourceStart < 0) {
        return FTagSource;
    }
    return QStringView(FParser->HTML()).mid(m_SourceStart, m_SourceLength);
}

QString TclHtmlTag::TagSource() const
{
    return m_SourceStart < 0 ? FTagSource : SourceView().toString();
}

QString TclHtmlTag::Text() const
{
    if (FIsText) {
        return TagSource();
    }
    // A non-text tag reports the text right after it, but only when that text has a different
    // owner; for example, with "<b>Hi", if "Hi" is owned by the b tag, this returns the b tag's
    // own source.
    if (FNextTag != nullptr && FNextTag->FIsText && FNextTag->FOwner != FOwner) {
        return FNextTag->TagSource();
    }
    return TagSource();
}

TclHtmlAttribute* TclHtmlTag::GetAttribute(int AIndex) const
{
    // Valid indexes are 0 .. AttributeCount() - 1; anything else throws instead of reading past
    // the vector.
    if (AIndex < 0 || AIndex >= AttributeCount()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
    }
    return const_cast<TclHtmlAttribute*>(&FAttributes[std::size_t(AIndex)]);
}

TclHtmlAttribute* TclHtmlTag::AttributeByName(QStringView AName) const
{
    // Linear scan where the first name match wins, so for a duplicated attribute name only the
    // first value is seen.
    for (const TclHtmlAttribute& attribute : FAttributes) {
        if (SameText(attribute.Name(), AName)) {
            return const_cast<TclHtmlAttribute*>(&attribute);
        }
    }
    return nullptr;
}

QString TclHtmlTag::AttributeValue(QStringView AName) const
{
    const TclHtmlAttribute* attribute = AttributeByName(AName);
    // A missing attribute gives an empty QString, the same result as an attribute with an empty
    // value.
    return attribute != nullptr ? attribute->Value() : QString();
}

TclHtmlAttribute* TclHtmlTag::AppendAttribute(TclHtmlAttribute AAttribute)
{
    // The owner is set before the move, so the stored copy points back to this tag.
    AAttribute.FOwner = this;
    FAttributes.push_back(std::move(AAttribute));
    return &FAttributes.back();
}

void TclHtmlTag::ReserveAttributes(int ACount)
{
    // Attributes are held by value in a vector, so reserving up front keeps pointers from earlier
    // AppendAttribute calls valid while more are appended.
    FAttributes.reserve(std::size_t(ACount));
}

void TclHtmlTag::ClearAttributes()
{
    FAttributes.clear();
}

void TclHtmlTag::Process(QStringView AText, int AStartPos)
{
    // Whether the tag is cell content is decided before it registers itself, so a table
    // start tag lands in the cell around it, not in its own (still empty) structure.
    TclHtmlTable* table = nullptr;
    TclHtmlTableRow* row = nullptr;
    TclHtmlTableCell* cell = IsCellContent() ? FParser->CurrentCell(&table, &row) : nullptr;
    if (cell != nullptr) {
        FParser->AddToCurrentCell(this);
    }
    // Register runs before attribute parsing, so a Register override sees no attributes yet;
    // Notify runs after both, so event handlers see the complete tag.
    Register();
    FParser->ParseAttributes(this, AText, AStartPos);
    FParser->DoParseTag(this);
    Notify();
    if (cell != nullptr) {
        FParser->DoParseTableCellTag(table, row, cell, this);
    }
}

// Plain tags join no typed list.
void TclHtmlTag::Register()
{}

void TclHtmlTag::Notify()
{
    // Only these three names are reported as form controls, together with the tag's owner.
    if (SameText(FName, u"input") || SameText(FName, u"select") || SameText(FName, u"textarea")) {
        FParser->AddFormControl(this, FOwner);
    }
}

bool TclHtmlTag::IsCellContent() const
{
    // Every tag counts as cell content unless a subclass says otherwise; rows and cells return
    // false.
    return true;
}
