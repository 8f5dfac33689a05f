// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlTags.h"

#include "core/html/HtmlText.h"
#include "core/html/THtmlParser.h"

using zorvane::html::TextToInteger;

namespace {

int NumberOf(const THtmlTag& tag, QStringView name)
{
    // A missing attribute gives empty text, which goes to TextToInteger like any other value.
    return TextToInteger(tag.AttributeValue(name));
}

} // namespace

// Form

QString THtmlForm::FormName() const
{
    return AttributeValue(u"name");
}

QString THtmlForm::Action() const
{
    return AttributeValue(u"action");
}

QString THtmlForm::EncType() const
{
    return AttributeValue(u"enctype");
}

QString THtmlForm::Method() const
{
    return AttributeValue(u"method");
}

void THtmlForm::Register()
{
    // Process calls Register before the attributes are read, so registering must not depend on
    // them.
    Parser()->FForms.Add(this);
}

void THtmlForm::Notify()
{
    // The base Notify runs first and reports the form as a control. DoParseForm then fires the
    // form's own event.
    THtmlTag::Notify();
    Parser()->DoParseForm(this);
}

// Link

QString THtmlLink::Href() const
{
    return AttributeValue(u"href");
}

QString THtmlLink::Target() const
{
    return AttributeValue(u"target");
}

QString THtmlLink::LinkText() const
{
    QString text;
    // Only text tags collected while this was the current link count. Nested element tags add
    // nothing.
    for (const THtmlTag* tag : FTags) {
        if (tag->IsText()) {
            text += tag->SourceView();
        }
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Characters up to code 32 cover space, tab, CR and LF. For example, "  Home\n" becomes
    // "Home", and an all-blank text becomes empty.
    while (begin < end && text[begin].unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

void THtmlLink::Register()
{
    Parser()->FLinks.Add(this);
    // Becoming the current link lets the parser collect the tags made after it into FTags.
    Parser()->FCurrentLink = this;
}

void THtmlLink::Notify()
{
    THtmlTag::Notify();
    Parser()->DoParseLink(this);
}

// Frame

QString THtmlFrame::Src() const
{
    return AttributeValue(u"src");
}

void THtmlFrame::Register()
{
    Parser()->FFrames.Add(this);
}

void THtmlFrame::Notify()
{
    THtmlTag::Notify();
    Parser()->DoParseFrame(this);
}

// Image

QString THtmlImage::Src() const
{
    return AttributeValue(u"src");
}

QString THtmlImage::Alt() const
{
    return AttributeValue(u"alt");
}

int THtmlImage::Width() const
{
    return NumberOf(*this, u"width");
}

int THtmlImage::Height() const
{
    return NumberOf(*this, u"height");
}

void THtmlImage::Register()
{
    Parser()->FImages.Add(this);
}

void THtmlImage::Notify()
{
    THtmlTag::Notify();
    Parser()->DoParseImage(this);
}

// Table

int THtmlTable::Border() const
{
    return NumberOf(*this, u"border");
}

int THtmlTable::CellPadding() const
{
    return NumberOf(*this, u"cellpadding");
}

int THtmlTable::CellSpacing() const
{
    return NumberOf(*this, u"cellspacing");
}

int THtmlTable::Width() const
{
    return NumberOf(*this, u"width");
}

int THtmlTable::Height() const
{
    return NumberOf(*this, u"height");
}

void THtmlTable::Register()
{
    Parser()->FTables.Add(this);
    // The table stack may be absent. When it exists, pushing makes this the innermost open table
    // for the rows and cells that follow.
    if (Parser()->FTableStack) {
        Parser()->FTableStack->Push(this);
    }
}

void THtmlTable::Notify()
{
    THtmlTag::Notify();
    Parser()->DoParseTable(this);
}

// Row

int THtmlTableRow::ColSpan() const
{
    return NumberOf(*this, u"colspan");
}

int THtmlTableRow::RowSpan() const
{
    return NumberOf(*this, u"rowspan");
}

int THtmlTableRow::Width() const
{
    return NumberOf(*this, u"width");
}

int THtmlTableRow::Height() const
{
    return NumberOf(*this, u"height");
}

void THtmlTableRow::Register()
{
    // A row made outside any open table joins no table.
    if (auto* table = Parser()->TopTable()) {
        table->FRows.Add(this);
    }
}

void THtmlTableRow::Notify()
{
    THtmlTag::Notify();
    // No row event fires without an open table.
    if (auto* table = Parser()->TopTable()) {
        Parser()->DoParseTableRow(table, this);
    }
}

bool THtmlTableRow::IsCellContent() const
{
    // Rows are never collected as content of an enclosing cell.
    return false;
}

// Cell

int THtmlTableCell::ColSpan() const
{
    return NumberOf(*this, u"colspan");
}

int THtmlTableCell::RowSpan() const
{
    return NumberOf(*this, u"rowspan");
}

int THtmlTableCell::Width() const
{
    return NumberOf(*this, u"width");
}

int THtmlTableCell::Height() const
{
    return NumberOf(*this, u"height");
}

void THtmlTableCell::Register()
{
    auto* table = Parser()->TopTable();
    // A cell needs an open table with at least one row. The static_cast holds because FRows is
    // filled only by THtmlTableRow::Register.
    if (table != nullptr && table->Rows().Count() > 0) {
        static_cast<THtmlTableRow*>(table->Rows().Last())->FCells.Add(this);
    }
}

void THtmlTableCell::Notify()
{
    THtmlTag::Notify();
    auto* table = Parser()->TopTable();
    if (table != nullptr && table->Rows().Count() > 0) {
        Parser()->DoParseTableCell(table, static_cast<THtmlTableRow*>(table->Rows().Last()), this);
    }
}

bool THtmlTableCell::IsCellContent() const
{
    // A nested cell is not collected as content of the cell that encloses it.
    return false;
}

// Meta tag

QString THtmlMetaTag::MetaName() const
{
    return AttributeValue(u"name");
}

QString THtmlMetaTag::Content() const
{
    return AttributeValue(u"content");
}

QString THtmlMetaTag::HttpEquiv() const
{
    return AttributeValue(u"http-equiv");
}

void THtmlMetaTag::Register()
{
    Parser()->FMetaTags.Add(this);
}

void THtmlMetaTag::Notify()
{
    THtmlTag::Notify();
    Parser()->DoParseMetaTag(this);
}
