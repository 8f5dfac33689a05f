// SPDX-License-Identifier: GPL-3.0-or-later
// The pure helpers of the powerful search: the size label cut, the keyword encoding of
// the site's addresses and the reading of the result count.

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/workers/ExtractPageThread.h"
#include "protocol/CodePage.h"

namespace {

struct SizeCase
{
    const char* name;
    // One-based start of the search in text; the cases show 0 acts as 1 and a start past the last
    // character yields an empty string.
    int pos;
    const char16_t* text;
    const char16_t* expected;
};

// gtest finds this overload by argument lookup and prints only the case name when a parameter is
// shown in a failure message.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeText : public ::testing::TestWithParam<SizeCase>
{};

// A matching size label before "</table>" is returned alone; otherwise the cut runs from the
// position through "</table>" inclusive, or to the end when no table end follows.
TEST_P(SizeText, CutsTheFirstLabelUpToTheTableEnd)
{
    EXPECT_EQ(ExtractSizeText(GetParam().pos, QString::fromUtf16(GetParam().text)),
              QString::fromUtf16(GetParam().expected));
}

// A label needs a half-width number, an ASCII blank or tab, then a unit, after the full-width
// colon. When any part fails, as in "1.5GB", "１", "1,234" without decimals or an ASCII colon, the
// text falls back to the table-end cut. The unit may hold commas but stops at "!" or a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeText,
    ::testing::Values(
        SizeCase{"Integer", 1, u"<td>文件大小：700 KB</td></table>", u"文件大小：700 KB"},
        SizeCase{"Decimal", 1, u"x文件大小：1.5 GB y", u"文件大小：1.5 GB"},
        SizeCase{"ThousandsAndDecimals", 1, u"文件大小：1,234.56 MB", u"文件大小：1,234.56 MB"},
        SizeCase{"TabIsWhitespace", 1, u"文件大小：3\tKB", u"文件大小：3\tKB"},
        SizeCase{"UnitWithComma", 1, u"文件大小：3 K,B!", u"文件大小：3 K,B"},
        SizeCase{"LeftmostOfTwo", 1, u"文件大小：1 KB 文件大小：2 KB", u"文件大小：1 KB"},
        SizeCase{"FromThePosition", 10, u"文件大小：1 KB|文件大小：2 KB</table>",
                 u"文件大小：2 KB"},
        SizeCase{"NoBlankBeforeUnit", 1, u"文件大小：1.5GB</table>", u"文件大小：1.5GB</table>"},
        SizeCase{"CommaNeedsDecimals", 1, u"文件大小：1,234 MB", u"文件大小：1,234 MB"},
        SizeCase{"FullWidthDigits", 1, u"文件大小：１ KB", u"文件大小：１ KB"},
        SizeCase{"FullWidthBlank", 1, u"文件大小：1\u3000KB", u"文件大小：1\u3000KB"},
        SizeCase{"ColonMustBeFullWidth", 1, u"文件大小:1 KB", u"文件大小:1 KB"},
        SizeCase{"StopsAtTableEnd", 1, u"<td>a</td></table><p>文件大小：1 KB</p>",
                 u"<td>a</td></table>"},
        SizeCase{"TableEndIgnoresCase", 1, u"a</TaBlE>文件大小：1 KB", u"a</TaBlE>"},
        SizeCase{"TableEndBeforePositionIgnored", 4, u"ab</table>cd文件大小：1 KB",
                 u"文件大小：1 KB"},
        SizeCase{"NoTableEndRunsToTheEnd", 3, u"ab<td>none", u"<td>none"},
        SizeCase{"PositionZeroCountsAsOne", 0, u"文件大小：5 B", u"文件大小：5 B"},
        SizeCase{"PositionAtLastCharacter", 3, u"abc", u"c"},
        SizeCase{"PositionBeyondTheEnd", 4, u"abc", u""}, SizeCase{"EmptyText", 1, u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Input bytes go in as they are; the Chinese case first turns the string into bytes with toAnsi,
// and each resulting byte is escaped on its own.
struct KeyWordCase
{
    const char* name;
    QByteArray keyWords;
    QByteArray expected;
};

void PrintTo(const KeyWordCase& c, std::ostream* os)
{
    *os << c.name;
}

class SiteKeyWords : public ::testing::TestWithParam<KeyWordCase>
{};

TEST_P(SiteKeyWords, EncodeByteByByte)
{
    EXPECT_EQ(EncodeSiteKeyWords(GetParam().keyWords), GetParam().expected);
}

// A blank becomes "+", letters, digits and the listed marks stay, and every other byte becomes "%"
// with two upper-case hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SiteKeyWords,
    ::testing::Values(KeyWordCase{"Empty", "", ""}, KeyWordCase{"Blank", "a b", "a+b"},
                      KeyWordCase{"Alphanumeric", "AZaz09", "AZaz09"},
                      KeyWordCase{"Kept", "!$'()*-.@_", "!$'()*-.@_"},
                      KeyWordCase{"Escaped", "\"#%&+,/:;<=>?[\\]^`{|}~",
                                  "%22%23%25%26%2B%2C%2F%3A%3B%3C%3D%3E"
                                  "%3F%5B%5C%5D%5E%60%7B%7C%7D%7E"},
                      KeyWordCase{"ControlCharacters", "\t\n", "%09%0A"},
                      KeyWordCase{"Chinese", zorvane::protocol::toAnsi(QStringLiteral(u"中文")),
                                  "%E4%B8%AD%E6%96%87"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase
{
    const char* name;
    const char16_t* text;
    int expected; ///< -1: raises
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResultCount : public ::testing::TestWithParam<CountCase>
{};

// Every ASCII digit in the text is joined in order and all else is skipped, so "1 a2 b3" reads as
// 123 and "1,234" as 1234.
TEST_P(ResultCount, ReadsTheAsciiDigits)
{
    const QString text = QString::fromUtf16(GetParam().text);
    if (GetParam().expected < 0) {
        EXPECT_THROW(ReadResultCount(text), std::runtime_error);
    } else {
        EXPECT_EQ(ReadResultCount(text), GetParam().expected);
    }
}

// A std::runtime_error is raised when no ASCII digit appears, including for full-width digits and
// empty text, or when the digits exceed the int range, as 2147483648 does.
INSTANTIATE_TEST_SUITE_P(Cases, ResultCount,
                         ::testing::Values(CountCase{"Zero", u"找到0个资源", 0},
                                           CountCase{"Plain", u"找到37个资源", 37},
                                           CountCase{"Separators", u"找到1,234个资源", 1234},
                                           CountCase{"ScatteredDigits", u"1 a2 b3", 123},
                                           CountCase{"LeadingZeros", u"007", 7},
                                           CountCase{"Largest", u"2147483647", 2147483647},
                                           CountCase{"TooLarge", u"2147483648", -1},
                                           CountCase{"NoDigits", u"找到个资源", -1},
                                           CountCase{"Empty", u"", -1},
                                           CountCase{"FullWidthDigits", u"找到１２个资源", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bounds: a page whose result table never ends ---

/// About 1 MB: 500 cells of 2 KB, no "</table>" and no size label. The positions are the
/// 1-based starts of the cells' contents.
QString endlessTable(std::vector<int>* positions)
{
    QString page = QStringLiteral("<table class=\"t\">");
    for (int i = 0; i < 500; ++i) {
        page += QStringLiteral("<tr><td>");
        // Size after "<tr><td>" plus one is the 1-based index of the cell's first "y"; for the
        // first cell the 17-character table tag and 8-character row prefix give 26.
        positions->push_back(static_cast<int>(page.size()) + 1);
        page += QString(2000, QLatin1Char('y'));
    }
    // 17 + 500 × 2008 = 1,004,017 characters, which the assertion below checks exceeds one
    // million.
    return page;
}

TEST(SizeTextBound, EachCellExaminesAndKeepsAtMostTheLimit)
{
    std::vector<int> positions;
    const QString page = endlessTable(&positions);
    ASSERT_GT(page.size(), 1000000);
    qsizetype kept = 0;
    for (const int pos : positions) {
        const QString size = ExtractSizeText(pos, page);
        EXPECT_LE(size.size(), kSizeTextLimit) << "cell at " << pos;
        // The result must start exactly at the cell, so a bounded cut is still a slice of the page
        // from pos onward.
        EXPECT_EQ(size, page.mid(pos - 1, size.size())) << "a cut of the page from the cell on";
        kept += size.size();
    }
    // With 500 cells the total kept stays within 500 times the limit, whatever the page length.
    EXPECT_LE(kept, 500 * kSizeTextLimit);
}

TEST(SizeTextBound, LabelWithinTheLimitIsFound)
{
    // The label starts 20 characters before the limit and is 11 characters long, so it lies wholly
    // inside the searched span.
    const QString text =
        QString(kSizeTextLimit - 20, QLatin1Char('y')) + QStringLiteral(u"文件大小：1.5 GB");
    EXPECT_EQ(ExtractSizeText(1, text), QStringLiteral(u"文件大小：1.5 GB"));
}

TEST(SizeTextBound, LabelBeyondTheLimitIsNotSought)
{
    // The label begins right at the limit, so the search never reaches it and only the first
    // kSizeTextLimit characters come back.
    const QString text =
        QString(kSizeTextLimit, QLatin1Char('y')) + QStringLiteral(u"文件大小：1.5 GB");
    EXPECT_EQ(ExtractSizeText(1, text), QString(kSizeTextLimit, QLatin1Char('y')));
}

TEST(SizeTextBound, TableEndBeyondTheLimitIsNotSought)
{
    // "</table>" starts 10 characters past the limit, so the cut stops at the limit instead of
    // running to it.
    const QString text =
        QString(kSizeTextLimit + 10, QLatin1Char('y')) + QStringLiteral("</table>");
    EXPECT_EQ(ExtractSizeText(1, text).size(), kSizeTextLimit);
}

struct KeepCase
{
    const char* name;
    const char16_t* text;
    // Largest number of UTF-16 units the result may hold, passed as the third argument.
    qsizetype keep;
    const char16_t* expected;
};

void PrintTo(const KeepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeTextKeep : public ::testing::TestWithParam<KeepCase>
{};

TEST_P(SizeTextKeep, KeepsAtMostWhatIsAsked)
{
    EXPECT_EQ(ExtractSizeText(1, QString::fromUtf16(GetParam().text), GetParam().keep),
              QString::fromUtf16(GetParam().expected));
}

// A cut label keeps its first units, so a limit of 6 gives "文件大小：1". A surrogate pair is never
// split: with a limit of 2, "a" followed by the high half would fit, but the pair is dropped
// whole, leaving "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeTextKeep,
    ::testing::Values(KeepCase{"LabelFits", u"x文件大小：1 KB</table>", 64, u"文件大小：1 KB"},
                      KeepCase{"LabelCut", u"x文件大小：1 KB</table>", 6, u"文件大小：1"},
                      KeepCase{"RestCut", u"abcdef</table>", 3, u"abc"},
                      KeepCase{"NothingKept", u"abcdef</table>", 0, u""},
                      KeepCase{"NoHalfSurrogatePair", u"a\U0001F600b", 2, u"a"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
