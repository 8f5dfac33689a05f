// SPDX-License-Identifier: GPL-3.0-or-later
// Whole pages checked in full against their expected dumps, and the positions of every tag
// and attribute checked against the page text itself.

#include <gtest/gtest.h>

#include "HtmlTestSupport.h"
#include "core/html/HtmlDump.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTag.h"

using zorvane::html::HtmlDump;
using zorvane::html::test::ReadFixture;

namespace {

// A page and its expected dump, both named relative to the fixture folder, plus the parse settings
// used to produce the dump.
struct FixtureCase
{
    const char* page;
    const char* expected;
    THtmlParseMethod method;
    bool closing;
};

class FixtureTest : public testing::TestWithParam<FixtureCase>
{};

TEST_P(FixtureTest, DumpMatchesExpectedFile)
{
    const QByteArray page = ReadFixture(QString::fromUtf8(GetParam().page));
    const QByteArray expected = ReadFixture(QString::fromUtf8(GetParam().expected));
    // ReadFixture returns an empty array when a file cannot be read. A missing fixture therefore
    // stops the test here instead of showing up as a long dump mismatch.
    ASSERT_FALSE(page.isEmpty());
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray dump =
        HtmlDump::Dump(QString::fromUtf8(page), GetParam().method, GetParam().closing);
    EXPECT_EQ(dump.toStdString(), expected.toStdString());
}

TEST_P(FixtureTest, PositionsPointIntoThePage)
{
    THtmlParser parser;
    parser.SetParseMethod(GetParam().method);
    parser.SetIncludeClosingTags(GetParam().closing);
    parser.Parse(QString::fromUtf8(ReadFixture(QString::fromUtf8(GetParam().page))));
    const QString& html = parser.HTML();
    ASSERT_GT(parser.Tags().Count(), 0);
    for (const THtmlTag* tag : parser.Tags()) {
        // InnerTextPos is 1-based into the parsed text, so pos - 1 is a QString index. It may be
        // size + 1 for a tag that ends the page.
        const int pos = tag->InnerTextPos();
        ASSERT_GE(pos, 1);
        ASSERT_LE(pos, html.size() + 1);
        if (tag->IsText()) {
            // A text tag's position is the start of its own source, so the page must read the same
            // from there.
            EXPECT_EQ(html.mid(pos - 1, tag->TagSource().size()), tag->TagSource());
        } else if (tag->IsClosingTag()) {
            // A closing tag points at its '<'. The closing tag of a comment may point at the '-'
            // of "-->".
            EXPECT_TRUE(html.mid(pos - 1).startsWith(u'<') || html.mid(pos - 1).startsWith(u'-'))
                << tag->Name().toStdString();
        } else {
            // An opening tag's position is just after the tag. In "<b>x", for example, pos is 4
            // and html[2] is '>'. A comment's position follows "<!--", so the character before it
            // is '-'.
            EXPECT_EQ(html[pos - 2], tag->Name() == QStringLiteral("!--") ? u'-' : u'>');
        }
        for (int i = 0; i < tag->AttributeCount(); ++i) {
            const THtmlAttribute* attribute = tag->Attributes(i);
            // Attributes without a value report position 0 and have nothing in the page to compare
            // against.
            if (attribute->InnerTextPos() > 0) {
                EXPECT_EQ(html.mid(attribute->InnerTextPos() - 1, attribute->Value().size()),
                          attribute->Value());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FixtureTest,
    testing::Values(FixtureCase{"result_page.html", "result_page.json", pmTagsOnly, false},
                    FixtureCase{"forms_tables.html", "forms_tables.json", pmAll, true}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        // GoogleTest names allow only letters, digits and '_', so each case gets a fixed name
        // chosen by its index.
        return info.index == 0 ? std::string("ResultPage") : std::string("FormsAndTables");
    });

} // namespace
