// SPDX-License-Identifier: GPL-3.0-or-later
// The parser as its callers use it: lifetime, repeated parses, errors from handlers and
// reading a result page by its table, cells and links.

#include <stdexcept>

#include <QPointer>

#include <gtest/gtest.h>

#include "core/html/HtmlText.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTags.h"

using zorvane::html::SameText;

namespace {

// A new parser reads tags only, without closing tags, and has no handler set.
TEST(THtmlParserApiTest, StartsEmptyWithDefaults)
{
    THtmlParser parser;
    EXPECT_EQ(parser.ParseMethod(), pmTagsOnly);
    EXPECT_FALSE(parser.IncludeClosingTags());
    EXPECT_EQ(parser.Tags().Count(), 0);
    // Tags owns the tag objects. Links does not, and each link is also an entry of Tags.
    EXPECT_TRUE(parser.Tags().OwnsObjects());
    EXPECT_FALSE(parser.Links().OwnsObjects());
    // The list is compared in order, not as a set.
    EXPECT_EQ(parser.NonClosingTags(), (QStringList{"br", "input", "select", "textarea", "frame",
                                                    "iframe", "img", "!doctype", "link"}));
    EXPECT_FALSE(parser.OnParseTag());
}

// A QObject parent deletes its THtmlParser children, and the QPointer then reads null.
TEST(THtmlParserApiTest, OwnerDestroysParser)
{
    auto owner = std::make_unique<QObject>();
    QPointer<THtmlParser> parser = new THtmlParser(owner.get()); // owned by `owner`
    parser->Parse(QStringLiteral("<b>x"));
    owner.reset();
    EXPECT_TRUE(parser.isNull());
}

// A second Parse replaces the tags, links, tables and text. No link left open by the first page
// wraps the second page's tags.
TEST(THtmlParserApiTest, NewParseReplacesEverythingButKeepsNoLink)
{
    THtmlParser parser;
    parser.Parse(QStringLiteral("<a href=x><table><tr><td>"));
    EXPECT_EQ(parser.Links().Count(), 1);
    // The link of the first page was never closed; the next page starts outside any link.
    parser.Parse(QStringLiteral("t<b>u<i>"));
    // Under the default tags-only method, text pieces are not tags, so only b and i are counted.
    ASSERT_EQ(parser.Tags().Count(), 2);
    EXPECT_EQ(parser.Tags().Items(0)->Name(), QStringLiteral("b"));
    EXPECT_EQ(parser.Links().Count(), 0);
    EXPECT_EQ(parser.Tables().Count(), 0);
    EXPECT_EQ(parser.HTML(), QStringLiteral("t<b>u<i>"));
}

// Parsing an empty text fires no handler and still clears the results of the previous parse,
// including Title and HTML.
TEST(THtmlParserApiTest, EmptyInputFiresNothingAndClearsResults)
{
    THtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringLiteral("<title>T</title><b>"));
    EXPECT_EQ(parser.Title(), QStringLiteral("T"));
    int events = 0;
    parser.SetOnParseTag([&events](THtmlParser*, THtmlTag*) { ++events; });
    parser.Parse(QString());
    EXPECT_EQ(events, 0);
    EXPECT_EQ(parser.Tags().Count(), 0);
    EXPECT_TRUE(parser.Title().isEmpty());
    EXPECT_TRUE(parser.HTML().isEmpty());
}

// Clear drops every result list and the meta-derived author but keeps the text, which can be read
// again through HTML().
TEST(THtmlParserApiTest, ClearKeepsTheText)
{
    THtmlParser parser;
    parser.Parse(QStringLiteral("<meta name=author content=A><form><img>"));
    EXPECT_EQ(parser.Author(), QStringLiteral("A"));
    parser.Clear();
    EXPECT_EQ(parser.Tags().Count(), 0);
    EXPECT_EQ(parser.Forms().Count(), 0);
    EXPECT_EQ(parser.Images().Count(), 0);
    EXPECT_EQ(parser.MetaTags().Count(), 0);
    EXPECT_TRUE(parser.Author().isEmpty());
    EXPECT_EQ(parser.HTML(), QStringLiteral("<meta name=author content=A><form><img>"));
}

// The list form joins lines with CRLF and adds one after the last line. A text piece can therefore
// span lines, as "a\r\nb" does here.
TEST(THtmlParserApiTest, ParsesLinesJoinedWithCrLf)
{
    THtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringList{QStringLiteral("<p>a"), QStringLiteral("b</p>")});
    EXPECT_EQ(parser.HTML(), QStringLiteral("<p>a\r\nb</p>\r\n"));
    ASSERT_EQ(parser.Tags().Count(), 2);
    EXPECT_EQ(parser.Tags().Items(1)->TagSource(), QStringLiteral("a\r\nb"));
}

// An exception from a handler leaves Parse at once. The tags made so far stay: title, T, table,
// tr, td and the failing table make six. Title is empty because the document texts are not filled
// before Parse completes.
TEST(THtmlParserApiTest, HandlerErrorEndsParseAndKeepsWhatWasMade)
{
    THtmlParser parser;
    parser.SetParseMethod(pmAll);
    THtmlParser* sender = nullptr;
    parser.SetOnParseTable([&sender](THtmlParser* s, THtmlTable* table) {
        sender = s;
        if (table->AttributeValue(u"id") == QStringLiteral("bad")) {
            throw std::runtime_error("handler failed");
        }
    });
    const QString page = QStringLiteral("<title>T</title><table><tr><td><table id=bad><tr>x<i>");
    EXPECT_THROW(parser.Parse(page), std::runtime_error);
    EXPECT_EQ(sender, &parser);
    EXPECT_EQ(parser.Tags().Count(), 6); // up to and including the failing table
    EXPECT_EQ(parser.Tables().Count(), 2);
    EXPECT_TRUE(parser.Title().isEmpty()); // document texts are not filled

    // The parser is usable again, with a fresh table structure.
    parser.SetOnParseTable(nullptr);
    // A row and cell with no table around them make no table, so no table state from the failed
    // parse survives.
    parser.Parse(QStringLiteral("<tr><td>"));
    EXPECT_EQ(parser.Tables().Count(), 0);
    parser.Parse(page);
    ASSERT_EQ(parser.Tables().Count(), 2);
    // With no handler to throw, the inner table gets its row and the document texts are filled.
    EXPECT_EQ(parser.Tables().Items(1)->Rows().Count(), 1);
    EXPECT_EQ(parser.Title(), QStringLiteral("T"));
}

// Counts the dispatch calls: every event goes through the overridable Do... methods.
class CountingParser : public THtmlParser
{
public:
    // Number of DoParseTag calls seen.
    int tags = 0;
    // Number of DoParseAttribute calls seen.
    int attributes = 0;

protected:
    void DoParseTag(THtmlTag* ATag) override
    {
        ++tags;
        // The base call must stay, or the OnParse... handlers would never run.
        THtmlParser::DoParseTag(ATag);
    }
    void DoParseAttribute(THtmlTag* ATag, THtmlAttribute* AAttribute) override
    {
        ++attributes;
        THtmlParser::DoParseAttribute(ATag, AAttribute);
    }
};

TEST(THtmlParserApiTest, EventsGoThroughDispatchMethods)
{
    CountingParser parser;
    int handled = 0;
    parser.SetOnParseAttribute([&handled](THtmlParser*, THtmlTag* tag, THtmlAttribute* a) {
        EXPECT_EQ(a->Owner(), tag);
        ++handled;
    });
    parser.Parse(QStringLiteral("<a href=1 x>t</a><!--c--><!DOCTYPE html>"));
    // With closing tags off, "</a>" makes no event. "x" is a bare attribute, so href and x make
    // two attribute events.
    EXPECT_EQ(parser.tags, 4); // a, its text, the comment and the doctype
    EXPECT_EQ(parser.attributes, 2);
    EXPECT_EQ(handled, 2);
}

// A result page as the powerful search reads it: the result table found by its tag text,
// each cell's links, and the page text from the cell's position on.
TEST(THtmlParserApiTest, ReadsResultTableLikeThePageReader)
{
    // The page spells the tag as "TABLE" and breaks its attributes with CRLF and a tab. The
    // SameText match below therefore only succeeds if the tag source has that break reduced to the
    // single space used here.
    const QString resultTable = QStringLiteral(
        "table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
        "cellpadding=\"0\" cellspacing=\"0\"");
    const QString page = QStringLiteral(
        "<html><body><table style=\"width:700px\"><tr><td>menu</td></tr></table>\r\n"
        "<TABLE style=\"width:700px;word-break:break-all;word-wrap:break-word\" \r\n"
        "\tborder=\"0\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
        "<tr><td><a href=\"/d.php?id=1&amp;k=2\" target=_blank>第一 名字</a><br>"
        "<span>文件大小：1.5 GB</span></td>\r\n"
        "<td><a href=\"/d.php?id=2\"><b>Bold</b> name</a> 文件大小：700 KB</td></tr>\r\n"
        "</table></body></html>");
    THtmlParser parser;
    parser.Parse(page);

    // The loop keeps the last match. The menu table has a shorter source and never matches.
    const THtmlTable* found = nullptr;
    for (int i = 0; i < parser.Tables().Count(); ++i) {
        if (SameText(parser.Tables().Items(i)->TagSource(), resultTable)) {
            found = parser.Tables().Items(i);
        }
    }
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->Rows().Count(), 1);
    const THtmlTableRow* row = found->Rows().Items(0);
    ASSERT_EQ(row->Cells().Count(), 2);

    QStringList captions;
    QStringList hrefs;
    for (int c = 0; c < row->Cells().Count(); ++c) {
        const THtmlTableCell* cell = row->Cells().Items(c);
        for (const THtmlTag* tag : cell->Tags()) {
            // For a link whose content starts with another tag, Text() gives the link's own tag
            // source. That is why the second caption is "a href=...".
            if (SameText(tag->Name(), u"a")) {
                captions << tag->Text();
                hrefs << tag->AttributeValue(u"href");
            }
        }
    }
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("第一 名字"), QStringLiteral("a href=\"/d.php?id=2\"")}));
    // Attribute values keep references such as &amp; undecoded.
    EXPECT_EQ(hrefs,
              (QStringList{QStringLiteral("/d.php?id=1&amp;k=2"), QStringLiteral("/d.php?id=2")}));

    // A cell's position is just after its "<td>", so pos - 1 is where the cell's content begins.
    const int pos = row->Cells().Items(0)->InnerTextPos();
    EXPECT_TRUE(parser.HTML().mid(pos - 1).startsWith(QStringLiteral("<a href=\"/d.php?id=1")));
    const int pos2 = row->Cells().Items(1)->InnerTextPos();
    EXPECT_TRUE(parser.HTML().mid(pos2 - 1).startsWith(QStringLiteral("<a href=\"/d.php?id=2\">")));
}

} // namespace

namespace {

// With closing tags on, the handler still fires only for table, tr, td, a and the text "t".
TEST(THtmlParserApiTest, ClosingTagsKeepTheirClassButJoinNothing)
{
    THtmlParser parser;
    parser.SetIncludeClosingTags(true);
    int events = 0;
    parser.SetOnParseTag([&events](THtmlParser*, THtmlTag*) { ++events; });
    const QString page = QStringLiteral("<table><tr><td><a href=x>t</a></td></tr></table>");
    parser.Parse(page);
    // table tr td a "t" </a> </td> </tr> </table>
    const THtmlTagList& tags = parser.Tags();
    ASSERT_EQ(tags.Count(), 9);
    EXPECT_EQ(events, 5); // closing tags fire nothing

    // A closing td is made as a THtmlTableCell with empty source. Its position is its '<', so the
    // 1-based position is one more than indexOf.
    const auto* endCell = dynamic_cast<const THtmlTableCell*>(tags.Items(6));
    ASSERT_NE(endCell, nullptr);
    EXPECT_TRUE(endCell->IsClosingTag());
    EXPECT_EQ(endCell->Name(), QStringLiteral("td"));
    EXPECT_TRUE(endCell->TagSource().isEmpty());
    EXPECT_EQ(endCell->InnerTextPos(), page.indexOf(QStringLiteral("</td>")) + 1);
    // Item 5 is "</a>", itself a THtmlLink, and NextTag chains it to the "</td>" after it.
    EXPECT_EQ(tags.Items(5)->NextTag(), endCell);
    EXPECT_NE(dynamic_cast<const THtmlLink*>(tags.Items(5)), nullptr);

    EXPECT_EQ(parser.Links().Count(), 1);
    EXPECT_EQ(parser.Tables().Count(), 1);
    const THtmlTableCell* cell = parser.Tables().Items(0)->Rows().Items(0)->Cells().Items(0);
    // Closing tags join no cell or link, so the cell holds only the link and its text.
    EXPECT_EQ(cell->Tags().Count(), 2); // the link and its text
    EXPECT_EQ(parser.Links().Items(0)->Tags().Count(), 1);
}

} // namespace
