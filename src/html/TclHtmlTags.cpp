/*
 * Gives each typed tag its accessors, which read attributes by name, with numeric ones parsed by
 * TextToInteger. Register puts a tag into the parser's list for its type, or into the table or row
 * that encloses it. Notify first runs the base form-control check and then fires the parser's
 * event for that type. Rows and cells find their place through the parser's TopTable, and a cell
 * goes into that table's last row.
 */
#include "html/TclHtmlTags.h"

#include "html/HtmlText.h"
#include "html/TclHtmlParser.h"

using zorvane::html::TextToInteger;

namespace {

int NumberOf(const TclHtmlTag& tag, QStringView name)
{
    // A missing attribute passes an empty string to TextToInteger.
    return TextToInteger(tag.AttributeValue(name));
}

} // namespace

// Form

QString TclHtmlForm::FormName() const
{
    return AttributeValue(u"name");
}

QString TclHtmlForm::Action() const
{
    return AttributeValue(u"action");
}

QString TclHtmlForm::EncType() const
{
    return AttributeValue(u"enctype");
}

QString TclHtmlForm::Method() const
{
    return AttributeValue(u"method");
}

void TclHtmlForm::Register()
{
    // A form enters only the parser's form list here; its controls are added through
    // AddFormControl.
    Parser()->FForms.Add(this);
}

void TclHtmlForm::Notify()
{
    // The base step runs first, so the form event always follows the generic control check.
    TclHtmlTag::Notify();
    Parser()->DoParseForm(this);
}

// Link

QString TclHtmlLink::Href() const
{
    return AttributeValue(u"href");
}

QString TclHtmlLink::Target() const
{
    return AttributeValue(u"target");
}

QString TclHtmlLink::LinkText() const
{
    QString text;
    // Only text tags contribute, in the order they were collected, so markup inside the link adds
    // nothing.
    for (const TclHtmlTag* tag : FTags) {
        if (tag->IsText()) {
            text += tag->SourceView();
        }
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Characters up to code 32 (space, tab, line breaks and other controls) are cut from both
    // ends; for example, "  Go\n" becomes "Go".
    while (begin < end && text[begin].unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

void TclHtmlLink::Register()
{
    Parser()->FLinks.Add(this);
    // Becoming the current link lets the tags made after it be collected into its Tags list.
    Parser()->FCurrentLink = this;
}

void TclHtmlLink::Notify()
{
    TclHtmlTag::Notify();
    Parser()->DoParseLink(this);
}

// Frame

QString TclHtmlFrame::Src() const
{
    return AttributeValue(u"src");
}

void TclHtmlFrame::Register()
{
    Parser()->FFrames.Add(this);
}

void TclHtmlFrame::Notify()
{
    TclHtmlTag::Notify();
    Parser()->DoParseFrame(this);
}

// Image

QString TclHtmlImage::Src() const
{
    return AttributeValue(u"src");
}

QString TclHtmlImage::Alt() const
{
    return AttributeValue(u"alt");
}

int TclHtmlImage::Width() const
{
    return NumberOf(*this, u"width");
}

int TclHtmlImage::Height() const
{
    return NumberOf(*this, u"height");
}

void TclHtmlImage::Register()
{
    Parser()->FImages.Add(this);
}

void TclHtmlImage::Notify()
{
    TclHtmlTag::Notify();
    Parser()->DoParseImage(this);
}

// Table

int TclHtmlTable::Border() const
{
    return NumberOf(*this, u"border");
}

int TclHtmlTable::CellPadding() const
{
    return NumberOf(*this, u"cellpadding");
}

int TclHtmlTable::CellSpacing() const
{
    return NumberOf(*this, u"cellspacing");
}

int TclHtmlTable::Width() const
{
    return NumberOf(*this, u"width");
}

int TclHtmlTable::Height() const
{
    return NumberOf(*this, u"height");
}

void TclHtmlTable::Register()
{
    Parser()->FTables.Add(this);
    // The table is pushed only when the parser has a table stack; it enters FTables either way.
    if (Parser()->FTableStack) {
        Parser()->FTableStack->Push(this);
    }
}

void TclHtmlTable::Notify()
{
    TclHtmlTag::Notify();
    Parser()->DoParseTable(this);
}

// Row

int TclHtmlTableRow::ColSpan() const
{
    return NumberOf(*this, u"colspan");
}

int TclHtmlTableRow::RowSpan() const
{
    return NumberOf(*this, u"rowspan");
}

int TclHtmlTableRow::Width() const
{
    return NumberOf(*this, u"width");
}

int TclHtmlTableRow::Height() const
{
    return NumberOf(*this, u"height");
}

void TclHtmlTableRow::Register()
{
    // A row with no open table joins no table, and Notify then fires no row event for it either.
    if (auto* table = Parser()->TopTable()) {
        table->FRows.Add(this);
    }
}

void TclHtmlTableRow::Notify()
{
    TclHtmlTag::Notify();
    if (auto* table = Parser()->TopTable()) {
        Parser()->DoParseTableRow(table, this);
    }
}

bool TclHtmlTableRow::IsCellContent() const
{
    // Rows are not cell content, so Process neither adds them to an enclosing cell nor fires a
    // cell event for them.
    return false;
}

// Cell

int TclHtmlTableCell::ColSpan() const
{
    return NumberOf(*this, u"colspan");
}

int TclHtmlTableCell::RowSpan() const
{
    return NumberOf(*this, u"rowspan");
}

int TclHtmlTableCell::Width() const
{
    return NumberOf(*this, u"width");
}

int TclHtmlTableCell::Height() const
{
    return NumberOf(*this, u"height");
}

void TclHtmlTableCell::Register()
{
    auto* table = Parser()->TopTable();
    // A cell is attached only when the table already has a row; a cell before any row joins
    // nothing. The static_cast holds because FRows receives only rows.
    if (table != nullptr && table->Rows().Count() > 0) {
        static_cast<TclHtmlTableRow*>(table->Rows().Last())->FCells.Add(this);
    }
}

void TclHtmlTableCell::Notify()
{
    TclHtmlTag::Notify();
    auto* table = Parser()->TopTable();
    // The same check as Register, so the cell event fires only for a cell that was attached to a
    // row.
    if (table != nullptr && table->Rows().Count() > 0) {
        Parser()->DoParseTableCell(table, static_cast<TclHtmlTableRow*>(table->Rows().Last()),
                                   this);
    }
}

bool TclHtmlTableCell::IsCellContent() const
{
    // A cell is not content of the cell around it, so Process skips AddToCurrentCell for it.
    return false;
}

// Meta tag

QString TclHtmlMetaTag::MetaName() const
{
    return AttributeValue(u"name");
}

QString TclHtmlMetaTag::Content() const
{
    return AttributeValue(u"content");
}

QString TclHtmlMetaTag::HttpEquiv() const
{
    return AttributeValue(u"http-equiv");
}

void TclHtmlMetaTag::Register()
{
    Parser()->FMetaTags.Add(this);
}

void TclHtmlMetaTag::Notify()
{
    TclHtmlTag::Notify();
    Parser()->DoParseMetaTag(this);
}
