// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/HtmlText.h"

#include <QString>

#include <gtest/gtest.h>

using zorvane::html::SameText;
using zorvane::html::TextToInteger;

namespace {

struct NumberCase
{
    const char16_t* text;
    int expected;
};

class TextToIntegerTest : public testing::TestWithParam<NumberCase>
{};

TEST_P(TextToIntegerTest, ReadsWholeNumbersOrZero)
{
    // On failure, the input text is printed as well, since the expected value alone does not say
    // which case failed.
    EXPECT_EQ(TextToInteger(GetParam().text), GetParam().expected)
        << QStringView(GetParam().text).toString().toStdString();
}

// Leading spaces are skipped, but a tab is not. Anything after the digits gives 0. "$", "x", "X"
// and "0x" start hex. A hex value is read as a 32-bit pattern, so "$FFFFFFFF" is -1 while
// "$100000000" no longer fits and gives 0. A decimal value outside int gives 0, and non-ASCII
// digits are not digits.
INSTANTIATE_TEST_SUITE_P(
    Values, TextToIntegerTest,
    testing::Values(NumberCase{u"7", 7}, NumberCase{u" 7", 7}, NumberCase{u"7 ", 0},
                    NumberCase{u"100%", 0}, NumberCase{u"12px", 0}, NumberCase{u"", 0},
                    NumberCase{u"-5", -5}, NumberCase{u"+5", 5}, NumberCase{u"+", 0},
                    NumberCase{u"$1F", 31}, NumberCase{u"x1f", 31}, NumberCase{u"X10", 16},
                    NumberCase{u"0x10", 16}, NumberCase{u"0X1a", 26}, NumberCase{u"0x", 0},
                    NumberCase{u"$", 0}, NumberCase{u"$FFFFFFFF", -1}, NumberCase{u"$100000000", 0},
                    NumberCase{u"2147483647", 2147483647}, NumberCase{u"2147483648", 0},
                    NumberCase{u"-2147483648", -2147483647 - 1}, NumberCase{u"-2147483649", 0},
                    NumberCase{u"99999999999999999999", 0}, NumberCase{u"007", 7},
                    NumberCase{u"\t7", 0}, NumberCase{u"1 2", 0}, NumberCase{u"\u0661", 0}));

// Only A-Z and a-z are folded, and the lengths must match.
TEST(SameTextTest, FoldsAsciiLettersOnly)
{
    EXPECT_TRUE(SameText(u"TABLE", u"table"));
    EXPECT_TRUE(SameText(u"", u""));
    EXPECT_FALSE(SameText(u"table", u"tables"));
    EXPECT_FALSE(SameText(u"\u00C9", u"\u00E9")); // É and é differ: not ASCII
    EXPECT_FALSE(SameText(u"[", u"{"));           // '[' + 32 is '{', but neither is a letter
    EXPECT_FALSE(SameText(u"@", u"`"));
}

} // namespace
