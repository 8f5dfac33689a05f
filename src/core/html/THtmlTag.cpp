// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlTag.h"

#include <stdexcept>
#include <string>

#include "core/html/HtmlText.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTags.h"

using zorvane::html::SameText;

// The enclosing form is taken from the owner once, at construction; a tag without an owner has
// none.
THtmlTag::THtmlTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner,
                   THtmlParser* AParser)
    : FName(AName), FOwner(AOwner), FParser(AParser), FTagSource(ATagSource),
      m_EnclosingForm(AOwner != nullptr ? AOwner->FormAtOrAbove() : nullptr)
{}

THtmlTag::~THtmlTag()
{
    ClearAttributes();
}

QStringView THtmlTag::SourceView() const
{
    // A negative start means the tag holds its own copy of its source; otherwise the source is a
    // slice of the parser's HTML, which must stay unchanged while the view is used.
    if (m_SourceStart < 0) {
        return FTagSource;
    }
    return QStringView(FParser->HTML()).mid(m_SourceStart, m_SourceLength);
}

QString THtmlTag::TagSource() const
{
    return m_SourceStart < 0 ? FTagSource : SourceView().toString();
}

QString THtmlTag::Text() const
{
    if (FIsText) {
        return TagSource();
    }
    // A following text run with a different owner from this tag's is returned as the tag's text;
    // text with the same owner is a sibling, so the tag's own source is returned instead.
    if (FNextTag != nullptr && FNextTag->FIsText && FNextTag->FOwner != FOwner) {
        return FNextTag->TagSource();
    }
    return TagSource();
}

THtmlAttribute* THtmlTag::GetAttribute(int AIndex) const
{
    if (AIndex < 0 || AIndex >= AttributeCount()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
    }
    // The pointer points into the attribute vector, so appending past its reserved capacity
    // invalidates it.
    return const_cast<THtmlAttribute*>(&FAttributes[std::size_t(AIndex)]);
}

THtmlAttribute* THtmlTag::AttributeByName(QStringView AName) const
{
    for (const THtmlAttribute& attribute : FAttributes) {
        // The first match wins, so with duplicate names the earlier attribute is returned.
        if (SameText(attribute.Name(), AName)) {
            return const_cast<THtmlAttribute*>(&attribute);
        }
    }
    return nullptr;
}

QString THtmlTag::AttributeValue(QStringView AName) const
{
    const THtmlAttribute* attribute = AttributeByName(AName);
    // A missing attribute and an empty value both give an empty string.
    return attribute != nullptr ? attribute->Value() : QString();
}

THtmlAttribute* THtmlTag::AppendAttribute(THtmlAttribute AAttribute)
{
    AAttribute.FOwner = this;
    FAttributes.push_back(std::move(AAttribute));
    return &FAttributes.back();
}

void THtmlTag::ReserveAttributes(int ACount)
{
    FAttributes.reserve(std::size_t(ACount));
}

void THtmlTag::ClearAttributes()
{
    FAttributes.clear();
}

void THtmlTag::Process(QStringView AText, int AStartPos)
{
    // Whether the tag is cell content is decided before it registers itself, so a table
    // start tag lands in the cell around it, not in its own (still empty) structure.
    THtmlTable* table = nullptr;
    THtmlTableRow* row = nullptr;
    THtmlTableCell* cell = IsCellContent() ? FParser->CurrentCell(&table, &row) : nullptr;
    if (cell != nullptr) {
        FParser->AddToCurrentCell(this);
    }
    Register();
    // Attributes are read before the tag event, so handlers see them; the cell-tag event comes
    // last, after Notify.
    FParser->ParseAttributes(this, AText, AStartPos);
    FParser->DoParseTag(this);
    Notify();
    if (cell != nullptr) {
        FParser->DoParseTableCellTag(table, row, cell, this);
    }
}

void THtmlTag::Register()
{}

void THtmlTag::Notify()
{
    // Only these three names become form controls of the owner.
    if (SameText(FName, u"input") || SameText(FName, u"select") || SameText(FName, u"textarea")) {
        FParser->AddFormControl(this, FOwner);
    }
}

bool THtmlTag::IsCellContent() const
{
    // Every base tag counts as cell content.
    return true;
}
