// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlAttributeReader.h"

#include <gtest/gtest.h>

#include "HtmlTestSupport.h"

using zorvane::html::test::TestName;

namespace {

// Every attribute read from `text` as "name=value@pos", joined by '|'.
std::string Read(const QString& text, int startPos)
{
    // Collects each attribute the reader reports, in the order of the callback calls.
    std::string out;
    THtmlAttributeReader reader;
    // The callback gets the name, the unquoted value and the 1-based page position of the value's
    // first character, or 0 when the attribute has no value.
    reader.Read(text, startPos, [&out](QStringView name, QStringView value, int pos) {
        if (!out.empty()) {
            out += '|';
        }
        out += name.toString().toStdString() + '=' + value.toString().toStdString() + '@' +
               std::to_string(pos);
    });
    return out;
}

// A named input text and its expected "name=value@pos" string. The title becomes the test name
// through TestName.
struct ReaderCase
{
    const char* title;
    const char* text;
    const char* expected;
};

class AttributeReaderTest : public testing::TestWithParam<ReaderCase>
{};

TEST_P(AttributeReaderTest, ReadsAttributes)
{
    // The text starts at position 10 of the page, so a value at index k is at 10 + k.
    EXPECT_EQ(Read(QString::fromUtf8(GetParam().text), 10), GetParam().expected);
}

// With startPos 10, in " a=1 b=\"x y\" c" the '1' sits at index 3, giving @13. Inside b's quotes,
// x is at index 8, giving @18. Bare names and empty quoted values report 0. A name whose '='
// reaches the end of the text is dropped entirely. An unterminated quote runs to the end. Letter
// case and character references are kept as written. A quote where no value is expected discards
// the words around it.
INSTANTIATE_TEST_SUITE_P(
    Texts, AttributeReaderTest,
    testing::Values(
        ReaderCase{"empty", "", ""}, ReaderCase{"blanks only", " \t\r\n ", ""},
        ReaderCase{"unquoted quoted and bare", " a=1 b=\"x y\" c", "a=1@13|b=x y@18|c=@0"},
        ReaderCase{"blanks around equals", " n = 'v'", "n=v@16"},
        ReaderCase{"empty quoted value", " n=\"\" m=1", "n=@0|m=1@18"},
        ReaderCase{"equals at the end", " n=", ""},
        ReaderCase{"equals then blanks at the end", " n=  ", ""},
        ReaderCase{"unterminated quote", " n=\"a b", "n=a b@14"},
        ReaderCase{"other quote inside", " n=\"it's\"", "n=it's@14"},
        ReaderCase{"blank equals inside quotes", " n='a = b'", "n=a = b@14"},
        ReaderCase{"line breaks kept in quotes", " n='a\r\n\tb'", "n=a\r\n\tb@14"},
        ReaderCase{"equals inside unquoted value", " href=a=b", "href=a=b@16"},
        ReaderCase{"quote opens part of unquoted value", " n=x\"y z\"w", "n=xy z@13|w=@0"},
        ReaderCase{"quote where no value is expected", " a \"b\" c", "c=@0"},
        ReaderCase{"quote right after closed value", " a=\"x\"\"y\" b", "b=@0"},
        ReaderCase{"word right after closed value", " a=\"x\"b", "a=x@14|b=@0"},
        ReaderCase{"equals without name then word", " =x y", "x=@0|y=@0"},
        ReaderCase{"equals without name then quoted", " =\"x\" y", "y=@0"},
        ReaderCase{"repeated names", " n=1 n=2", "n=1@13|n=2@17"},
        ReaderCase{"case and references kept", " HREF=\"?a=1&amp;b\"", "HREF=?a=1&amp;b@17"},
        ReaderCase{"two bare names", " checked disabled", "checked=@0|disabled=@0"},
        ReaderCase{"bare name before pair", " checked n=1", "checked=@0|n=1@21"},
        ReaderCase{"value then quote of other kind", " n='a\"b'", "n=a\"b@14"},
        ReaderCase{"non-breaking space is ordinary", " n=a\u00A0b", "n=a\u00A0b@13"}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return TestName(info.param.title); });

} // namespace
