// SPDX-License-Identifier: GPL-3.0-or-later
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include <gtest/gtest.h>

#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTagStack.h"
#include "core/html/THtmlTags.h"

namespace {

using Attrs = std::initializer_list<std::pair<QString, QString>>;

// A tag with the given attributes, made in `list` outside a parser.
THtmlTag* MakeTag(THtmlTagList& list, const QString& name, Attrs attrs = {})
{
    // The list creates the tag itself. The tests only keep the returned pointer and never delete
    // it.
    THtmlTag* tag = list.Make<THtmlTag>(name, name, nullptr, nullptr);
    // Attributes are appended in the given order, and duplicates are not merged. Lookups then see
    // the earlier one, as AttributeLookupIgnoresAsciiCaseAndTakesFirst relies on.
    for (const auto& [attrName, attrValue] : attrs) {
        tag->AppendAttribute(THtmlAttribute(attrName, attrValue));
    }
    return tag;
}

// Items checks its index on both sides: 0 on an empty list and -1 both throw std::out_of_range,
// and neither wraps around.
TEST(THtmlTagListTest, EmptyListHasNoEnds)
{
    THtmlTagList list(false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.TagByName(QString()), nullptr);
    EXPECT_THROW(list.Items(0), std::out_of_range);
    EXPECT_THROW(list.Items(-1), std::out_of_range);
}

// TagByName ignores ASCII case ("table" finds "TABLE") and includes the start tag in the search.
// From first it returns first; from table it skips ahead to second.
TEST(THtmlTagListTest, SearchesFromStartTagInclusive)
{
    THtmlTagList list(true);
    THtmlTag* first = MakeTag(list, QStringLiteral("td"));
    THtmlTag* table = MakeTag(list, QStringLiteral("TABLE"));
    THtmlTag* second = MakeTag(list, QStringLiteral("td"));
    THtmlTagList others(true);
    THtmlTag* outsider = MakeTag(others, QStringLiteral("td"));

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.First(), first);
    EXPECT_EQ(list.Last(), second);
    EXPECT_EQ(list.Items(1), table);
    EXPECT_EQ(list.IndexOf(second), 2);
    EXPECT_EQ(list.IndexOf(outsider), -1);
    EXPECT_THROW(list.Items(3), std::out_of_range);

    EXPECT_EQ(list.TagByName(QStringLiteral("table")), table);
    EXPECT_EQ(list.TagByName(QStringLiteral("td"), first), first);
    EXPECT_EQ(list.TagByName(QStringLiteral("td"), table), second);
    // A start tag that is not in this list is not an error; the search runs from the front and
    // finds first.
    EXPECT_EQ(list.TagByName(QStringLiteral("td"), outsider), first);
    EXPECT_EQ(list.TagByName(QStringLiteral("tr")), nullptr);
}

// Only the first attribute with the wanted name is compared. The first form has name=a then
// name=b, so searching for "b" skips it. The second form matches even though the tag name,
// attribute name and value all differ in ASCII case.
TEST(THtmlTagListTest, AttributeSearchComparesFirstOccurrenceOnly)
{
    THtmlTagList list(true);
    MakeTag(list, QStringLiteral("form"),
            {{QStringLiteral("name"), QStringLiteral("a")},
             {QStringLiteral("name"), QStringLiteral("b")}});
    THtmlTag* match =
        MakeTag(list, QStringLiteral("FORM"), {{QStringLiteral("NAME"), QStringLiteral("B")}});
    MakeTag(list, QStringLiteral("form"),
            {{QStringLiteral("name"), QStringLiteral("\u00C9t\u00E9")}});

    EXPECT_EQ(list.TagByAttributeName(QStringLiteral("form"), QStringLiteral("name"),
                                      QStringLiteral("b")),
              match);
    EXPECT_EQ(list.TagByAttributeName(QStringLiteral("form"), QStringLiteral("name"),
                                      QStringLiteral("\u00E9t\u00E9")),
              nullptr); // non-ASCII letters are compared exactly
    // An absent attribute does not count as an empty value, so a search for id with an empty
    // QString finds nothing.
    EXPECT_EQ(list.TagByAttributeName(QStringLiteral("form"), QStringLiteral("id"), QString()),
              nullptr);
}

// FormByName follows the same rules as TagByName. "b" first hits Items(1); starting from Items(2),
// that tag matches itself because "B" equals "b" without case.
TEST(THtmlTagListTest, FormByNameAndTypedItems)
{
    THtmlParser parser;
    parser.Parse(QStringLiteral("<form name=a><form name=b><form name=B>"));
    const THtmlFormList& forms = parser.Forms();
    ASSERT_EQ(forms.Count(), 3);
    EXPECT_EQ(forms.FormByName(QStringLiteral("b")), forms.Items(1));
    EXPECT_EQ(forms.FormByName(QStringLiteral("b"), forms.Items(2)), forms.Items(2));
    EXPECT_EQ(forms.FormByName(QStringLiteral("c")), nullptr);

    // Add accepts any tag, but reading it back through the typed list throws std::bad_cast. The
    // first parsed tag is a form, not a table.
    THtmlTableList wrong;
    wrong.Add(parser.Tags().First());
    EXPECT_THROW(wrong.Items(0), std::bad_cast);
}

// AssignList clears the target before filling it, so even an empty tag list removes "old". After
// that, each tag adds one line, in list order.
TEST(THtmlTagListTest, AssignListReplacesLines)
{
    QStringList lines{QStringLiteral("old")};
    THtmlTagList empty(false);
    empty.AssignList(lines);
    EXPECT_TRUE(lines.isEmpty());

    THtmlTagList list(true);
    MakeTag(list, QStringLiteral("a"));
    MakeTag(list, QStringLiteral("b"));
    list.AssignList(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Pop on an empty stack returns nullptr and leaves the stack empty rather than failing. Push
// returns the tag it was given, and tags come back last in, first out.
TEST(THtmlTagStackTest, PopOfEmptyStackChangesNothing)
{
    THtmlTagStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Top(), nullptr);

    THtmlTagList list(true);
    THtmlTag* a = MakeTag(list, QStringLiteral("a"));
    THtmlTag* b = MakeTag(list, QStringLiteral("b"));
    EXPECT_EQ(stack.Push(a), a);
    stack.Push(b);
    EXPECT_EQ(stack.Top(), b);
    EXPECT_EQ(stack.Pop(), b);
    EXPECT_EQ(stack.Pop(), a);
    EXPECT_TRUE(stack.IsEmpty());
}

// Lookup ignores ASCII case, so "alt" and "Alt" both reach the first of the two attributes. A
// missing name gives nullptr from AttributeByName and a null QString from AttributeValue.
TEST(THtmlTagTest, AttributeLookupIgnoresAsciiCaseAndTakesFirst)
{
    THtmlTagList list(true);
    THtmlTag* tag = MakeTag(list, QStringLiteral("img"),
                            {{QStringLiteral("ALT"), QStringLiteral("1")},
                             {QStringLiteral("alt"), QStringLiteral("2")}});
    EXPECT_EQ(tag->AttributeCount(), 2);
    EXPECT_EQ(tag->AttributeValue(u"alt"), QStringLiteral("1"));
    EXPECT_EQ(tag->AttributeByName(u"Alt"), tag->Attributes(0));
    EXPECT_EQ(tag->Attributes(1)->Owner(), tag);
    EXPECT_EQ(tag->AttributeByName(u"src"), nullptr);
    EXPECT_EQ(tag->AttributeValue(u"src"), QString());
    EXPECT_THROW(tag->Attributes(2), std::out_of_range);
    tag->ClearAttributes();
    EXPECT_EQ(tag->AttributeCount(), 0);
}

struct NumberAccessorCase
{
    const char* html;
    int width;
};

class NumberAccessorTest : public testing::TestWithParam<NumberAccessorCase>
{};

// QString::arg replaces every %1, so the same attribute text lands on the table, tr, td and img
// tags. All four typed tags must then parse it the same way.
TEST_P(NumberAccessorTest, ReadsWidthOfEveryTypedTag)
{
    THtmlParser parser;
    const QString attrs = QString::fromUtf8(GetParam().html);
    parser.Parse(QStringLiteral("<table%1><tr%1><td%1><img%1>").arg(attrs));
    ASSERT_EQ(parser.Tables().Count(), 1);
    const THtmlTable* table = parser.Tables().Items(0);
    ASSERT_EQ(table->Rows().Count(), 1);
    const THtmlTableRow* row = table->Rows().Items(0);
    ASSERT_EQ(row->Cells().Count(), 1);
    EXPECT_EQ(table->Width(), GetParam().width);
    EXPECT_EQ(row->Width(), GetParam().width);
    EXPECT_EQ(row->Cells().Items(0)->Width(), GetParam().width);
    EXPECT_EQ(parser.Images().Items(0)->Width(), GetParam().width);
}

// Worked values: "100%" and "7 " give 0, so anything after the digits spoils the whole number. A
// leading blank in " 7" is accepted. "$1F" is read as hex, 31. A missing width gives 0. With both
// WIDTH=12 and width=3, the first occurrence wins and gives 12.
INSTANTIATE_TEST_SUITE_P(Widths, NumberAccessorTest,
                         testing::Values(NumberAccessorCase{" width=\"100%\"", 0},
                                         NumberAccessorCase{" width=\" 7\"", 7},
                                         NumberAccessorCase{" width=\"7 \"", 0},
                                         NumberAccessorCase{" width=$1F", 31},
                                         NumberAccessorCase{"", 0},
                                         NumberAccessorCase{" WIDTH=12 width=3", 12}));

// Every text accessor returns its attribute exactly as written: no case change, and no resolution
// of the path in action, href or src. The number accessors read border, cellpadding, cellspacing,
// height, colspan and rowspan the same way width is read above.
TEST(THtmlTypedTagTest, TextAccessorsReadTheirAttributes)
{
    THtmlParser parser;
    parser.Parse(QStringLiteral(
        "<form name=f action=/go enctype=multipart/form-data method=POST>"
        "<a href=\"/x\" target=_blank>x</a><img src=i.png alt=I height=5>"
        "<iframe src=f.html><meta name=N content=C http-equiv=refresh>"
        "<table border=1 cellpadding=2 cellspacing=3 height=4><tr colspan=2 rowspan=3 height=9>"
        "<td colspan=4 rowspan=5 height=6>"));
    const THtmlForm* form = parser.Forms().Items(0);
    EXPECT_EQ(form->FormName(), QStringLiteral("f"));
    EXPECT_EQ(form->Action(), QStringLiteral("/go"));
    EXPECT_EQ(form->EncType(), QStringLiteral("multipart/form-data"));
    EXPECT_EQ(form->Method(), QStringLiteral("POST"));
    const THtmlLink* link = parser.Links().Items(0);
    EXPECT_EQ(link->Href(), QStringLiteral("/x"));
    EXPECT_EQ(link->Target(), QStringLiteral("_blank"));
    const THtmlImage* image = parser.Images().Items(0);
    EXPECT_EQ(image->Src(), QStringLiteral("i.png"));
    EXPECT_EQ(image->Alt(), QStringLiteral("I"));
    EXPECT_EQ(image->Height(), 5);
    EXPECT_EQ(parser.Frames().Items(0)->Src(), QStringLiteral("f.html"));
    const THtmlMetaTag* meta = parser.MetaTags().Items(0);
    EXPECT_EQ(meta->MetaName(), QStringLiteral("N"));
    EXPECT_EQ(meta->Content(), QStringLiteral("C"));
    EXPECT_EQ(meta->HttpEquiv(), QStringLiteral("refresh"));
    const THtmlTable* table = parser.Tables().Items(0);
    EXPECT_EQ(table->Border(), 1);
    EXPECT_EQ(table->CellPadding(), 2);
    EXPECT_EQ(table->CellSpacing(), 3);
    EXPECT_EQ(table->Height(), 4);
    const THtmlTableRow* row = table->Rows().Items(0);
    EXPECT_EQ(row->ColSpan(), 2);
    EXPECT_EQ(row->RowSpan(), 3);
    EXPECT_EQ(row->Height(), 9);
    const THtmlTableCell* cell = row->Cells().Items(0);
    EXPECT_EQ(cell->ColSpan(), 4);
    EXPECT_EQ(cell->RowSpan(), 5);
    EXPECT_EQ(cell->Height(), 6);
}

// Text() of an element is the text entry that directly follows it and is owned by it, left
// untrimmed. When no such entry follows, the tests expect the tag's own source instead. The text
// "after" is owned by br's parent, so br gives "br". The b tag is followed by i, so it gives "b".
TEST(THtmlTagTest, TextOfElementIsFollowingTextInsideIt)
{
    THtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringLiteral("<p> words \n</p><br>after<b><i>x</i></b><u>"));
    const THtmlTagList& tags = parser.Tags();
    EXPECT_EQ(tags.Items(0)->Text(), QStringLiteral(" words \n")); // untrimmed
    const THtmlTag* br = tags.TagByName(QStringLiteral("br"));
    ASSERT_NE(br, nullptr);
    EXPECT_EQ(br->Text(), QStringLiteral("br")); // the text belongs to br's parent
    EXPECT_EQ(tags.TagByName(QStringLiteral("b"))->Text(), QStringLiteral("b"));
    // Text entries have empty names, so a null name finds the first text entry; its Text() is its
    // own content.
    EXPECT_EQ(tags.TagByName(QString())->Text(), QStringLiteral(" words \n"));
}

// LinkText joins all text inside the link, including text inside nested tags such as b. It then
// trims blanks at both ends, including \r, \n and \t, so a link holding only blanks gives an empty
// string.
TEST(THtmlLinkTest, LinkTextJoinsTextsAndTrims)
{
    THtmlParser parser;
    parser.Parse(QStringLiteral("<a href=1> \r\n\t </a><a href=2><b>Big</b> name\t</a>"));
    ASSERT_EQ(parser.Links().Count(), 2);
    EXPECT_EQ(parser.Links().Items(0)->LinkText(), QString());
    EXPECT_EQ(parser.Links().Items(1)->LinkText(), QStringLiteral("Big name"));
    // Text() of a link still follows the element rule: the link's first entry is the b tag, not
    // text, so it returns the markup "a href=2".
    EXPECT_EQ(parser.Links().Items(1)->Text(), QStringLiteral("a href=2")); // markup first
}

} // namespace
