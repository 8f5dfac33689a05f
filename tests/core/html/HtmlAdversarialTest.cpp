// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile pages: very deep nesting, floods of angle brackets, unterminated comments and
// NUL characters. Each must parse completely, in time linear in its size, and be destroyed
// without deep recursion.

#include <gtest/gtest.h>

#include "HtmlTestSupport.h"
#include "core/html/HtmlDump.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTags.h"

using zorvane::html::test::Repeated;

namespace {

constexpr int kDepth = 100000;
constexpr int kMegabyte = 1 << 20;

struct FloodCase
{
    const char* title;
    QString page;
    int expectedTags; // with closing tags recorded and every parse method but text-only
};

class FloodTest : public testing::TestWithParam<FloodCase>
{};

TEST_P(FloodTest, ParsesEveryMethodAndDestroysQuietly)
{
    for (const THtmlParseMethod method : {pmAll, pmTagsOnly, pmTextOnly}) {
        auto parser = std::make_unique<THtmlParser>();
        parser->SetParseMethod(method);
        parser->SetIncludeClosingTags(true);
        parser->Parse(GetParam().page);
        if (method != pmTextOnly && GetParam().expectedTags >= 0) {
            EXPECT_EQ(parser->Tags().Count(), GetParam().expectedTags) << method;
        }
        // Walk everything a reader might touch.
        qint64 total = 0;
        for (const THtmlTag* tag : parser->Tags()) {
            total += tag->Text().size() + tag->AttributeCount();
        }
        for (int i = 0; i < parser->Links().Count(); ++i) {
            total += parser->Links().Items(i)->LinkText().size();
        }
        EXPECT_GE(total, 0);
        parser.reset();
    }
}

QString Mixed()
{
    // Unclosed elements of every kind the parser treats specially, nested deep.
    return Repeated(QStringLiteral("<div><form><a href=x><table><tr><td><span>t"), kDepth / 7);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FloodTest,
    testing::Values(
        FloodCase{"unclosed_elements", Repeated(QStringLiteral("<div>"), kDepth), kDepth},
        FloodCase{"links_in_links", Repeated(QStringLiteral("<a href=x>y"), kDepth), -1},
        FloodCase{"tables_in_cells", Repeated(QStringLiteral("<table><tr><td>"), kDepth),
                  3 * kDepth},
        FloodCase{"mixed_nesting", Mixed(), -1},
        FloodCase{"megabyte_of_less_than", QString(kMegabyte, u'<'), 0},
        FloodCase{"megabyte_of_greater_than", QString(kMegabyte, u'>'), 0},
        FloodCase{"megabyte_of_links", Repeated(QStringLiteral("<a>"), kMegabyte / 3),
                  kMegabyte / 3},
        FloodCase{"megabyte_of_end_tags", Repeated(QStringLiteral("</a>"), kMegabyte / 4),
                  kMegabyte / 4},
        FloodCase{"unterminated_comment",
                  QStringLiteral("<b><!--") + Repeated(QStringLiteral("<i>x</i>"), kMegabyte / 8),
                  2},
        FloodCase{"megabyte_of_comment_starts", Repeated(QStringLiteral("<!--"), kMegabyte / 4), 1},
        FloodCase{"megabyte_of_comments", Repeated(QStringLiteral("<!---->"), kMegabyte / 7), -1},
        FloodCase{"nul_characters",
                  Repeated(QString(QChar(0)) + QStringLiteral("<a\0 b=\0>"), kMegabyte / 9), -1},
        FloodCase{"megabyte_of_quotes_and_equals",
                  QStringLiteral("<a ") + Repeated(QStringLiteral("=\"'= x"), kMegabyte / 6) +
                      QStringLiteral(">"),
                  1},
        FloodCase{"megabyte_of_slashes",
                  QStringLiteral("<a") + QString(kMegabyte, u'/') + QStringLiteral(">"), 1}),
    [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.title); });

TEST(AdversarialStructureTest, DeepNestingKeepsOwnersAndCells)
{
    THtmlParser parser;
    parser.Parse(Repeated(QStringLiteral("<table><tr><td><input>"), kDepth));
    ASSERT_EQ(parser.Tables().Count(), kDepth);
    // Each table sits in the cell of the table around it.
    const THtmlTable* outer = parser.Tables().Items(kDepth - 2);
    const THtmlTable* inner = parser.Tables().Items(kDepth - 1);
    const THtmlTableCell* cell = outer->Rows().Items(0)->Cells().Items(0);
    ASSERT_EQ(cell->Tags().Count(), 2);
    EXPECT_EQ(cell->Tags().Items(1), inner);
    EXPECT_EQ(inner->Owner(), cell);
}

TEST(AdversarialStructureTest, DeepFormsFindInnermostFormQuickly)
{
    // A control under 100,000 open elements inside a form: the form is found without
    // walking the elements one by one for every control.
    THtmlParser parser;
    parser.Parse(QStringLiteral("<form name=f>") + Repeated(QStringLiteral("<b><input>"), kDepth));
    ASSERT_EQ(parser.Forms().Count(), 1);
    EXPECT_EQ(parser.Forms().Items(0)->Controls().Count(), kDepth);
}

TEST(AdversarialStructureTest, LinksInLinksEachHoldTheNext)
{
    THtmlParser parser;
    parser.Parse(Repeated(QStringLiteral("<a href=x>y"), kDepth));
    ASSERT_EQ(parser.Links().Count(), kDepth);
    EXPECT_EQ(parser.Links().Items(0)->Tags().Count(), 2); // its text and the next link
    EXPECT_EQ(parser.Links().Items(0)->LinkText(), QStringLiteral("y"));
    EXPECT_EQ(parser.Links().Items(kDepth - 1)->Tags().Count(), 0); // last text is never ended
}

TEST(AdversarialStructureTest, DumpOfDeepPageCompletes)
{
    const QByteArray dump = zorvane::html::HtmlDump::Dump(
        Repeated(QStringLiteral("<table><tr><td><a href=x>t"), kDepth / 10), pmAll, true);
    EXPECT_TRUE(dump.startsWith("{\"length\": "));
    EXPECT_TRUE(dump.endsWith("]}\n"));
}

} // namespace
