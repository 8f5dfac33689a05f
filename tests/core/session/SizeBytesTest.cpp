// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes in bytes from the result list's size texts and from zorvane-cli's size options.

#include "core/session/SizeBytes.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/session/FileSize.h"

namespace {

// Binary units throughout: every unit in both size readers is a power of 1024.
constexpr qint64 KiB = qint64(1) << 10;
constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 TiB = qint64(1) << 40;

struct BytesCase
{
    const char* name;
    // A UTF-16 literal, so the CJK label and full-width characters reach the parser unchanged.
    const char16_t* text;
    // Empty when no size can be read from the text.
    std::optional<qint64> expected;
};

void PrintTo(const BytesCase& c, std::ostream* os)
{
    *os << c.name;
}

// Shared by both tables that use BytesCase for their test names.
std::string caseName(const testing::TestParamInfo<BytesCase>& info)
{
    return info.param.name;
}

class SizeTextBytesTable : public testing::TestWithParam<BytesCase>
{};

TEST_P(SizeTextBytesTable, ReadsTheStatedSize)
{
    // Reads through a QStringView over the literal without copying it into a QString.
    EXPECT_EQ(SizeTextBytes(QStringView(GetParam().text)), GetParam().expected);
}

// Sizes scale by 1024 and round to the nearest byte, so "1.5 GB" is 1610612736 and "0.0005 KB" is
// 0.512, which rounds to 1. "8388607 TB" is 2^63 - 2^40, the largest that fits in a qint64, while
// 8388608 TB is exactly 2^63 and is rejected. The table expects "1,50 KB" to read as 1.5 but
// "1,234 MB" as 1234.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeTextBytesTable,
    testing::Values(
        // As the resource site writes them after the label.
        BytesCase{"SiteGigabytes", u"文件大小：1.5 GB", GiB * 3 / 2},
        BytesCase{"SiteTwoDecimals", u"文件大小：1.25 GB", GiB * 5 / 4},
        BytesCase{"SiteKilobytes", u"文件大小：700 KB", 700 * KiB},
        BytesCase{"SiteBytes", u"文件大小：800 Bytes", 800},
        BytesCase{"SiteThousands", u"文件大小：1,234.56 MB", 1294529987}, // 1234.56 MiB rounded
        BytesCase{"SiteThousandsNoDecimals", u"文件大小：1,234 MB", 1234 * MiB},
        BytesCase{"SiteTab", u"文件大小：3\tKB", 3 * KiB},
        BytesCase{"SiteFullWidthBlank", u"文件大小：1\u3000KB", KiB},
        BytesCase{"SiteNoBlank", u"文件大小：1.5GB</table>", GiB * 3 / 2},
        BytesCase{"SiteUnitWithComma", u"文件大小：3 K,B", 3 * KiB},
        BytesCase{"SiteSingleLetterBytes", u"文件大小：5 B", 5},
        BytesCase{"LabelInsideCell", u"<td>文件大小：700 KB</td></table>", 700 * KiB},
        BytesCase{"FirstLabelCounts", u"文件大小：1 KB 文件大小：2 KB", KiB},
        // Without the label, as the result list and FormatFileSize write them.
        BytesCase{"Plain", u"700 MB", 700 * MiB}, BytesCase{"FormatBytes", u"1023 Byte(s) ", 1023},
        BytesCase{"FormatKilobytes", u"1.50 KB ", 1536},
        BytesCase{"FormatDecimalComma", u"1,50 KB ", 1536},
        BytesCase{"FormatGigabytes", u"5.00 GB ", 5 * GiB},
        BytesCase{"LeadingBlanks", u"  2 MB", 2 * MiB}, BytesCase{"Terabytes", u"2 TB", 2 * TiB},
        BytesCase{"IecUnits", u"3 MiB", 3 * MiB}, BytesCase{"LowerCase", u"4 gb", 4 * GiB},
        BytesCase{"RoundsToNearest", u"0.0005 KB", 1}, // 0.512 bytes
        BytesCase{"RoundsDown", u"0.0004 KB", 0}, BytesCase{"Zero", u"0 Byte(s) ", 0},
        BytesCase{"Largest", u"8388607 TB", 8388607 * TiB},
        // No size stated.
        BytesCase{"Empty", u"", std::nullopt}, BytesCase{"LabelOnly", u"文件大小：", std::nullopt},
        BytesCase{"NoUnit", u"700", std::nullopt},
        BytesCase{"UnknownUnit", u"700 PB", std::nullopt},
        BytesCase{"UnitRunsOn", u"700 MBx", std::nullopt},
        BytesCase{"TableRemainder", u"<td>a</td></table>", std::nullopt},
        BytesCase{"FullWidthDigits", u"文件大小：１ KB", std::nullopt},
        BytesCase{"HalfWidthColon", u"文件大小:1 KB", std::nullopt},
        BytesCase{"Negative", u"-5 KB", std::nullopt},
        BytesCase{"PointWithoutDecimals", u"1. KB", std::nullopt},
        BytesCase{"TooLarge", u"8388608 TB", std::nullopt},
        BytesCase{"HugeNumber", u"99999999999999999999999 Bytes", std::nullopt}),
    caseName);

class ParseSizeOptionTable : public testing::TestWithParam<BytesCase>
{};

TEST_P(ParseSizeOptionTable, ReadsTheOption)
{
    // The option takes a single K, M, G or T suffix in either case, optionally followed by B or
    // iB; a fraction needs a suffix, so "1.5" fails while "0.5K" gives 512 and "0.0001K" (0.1024
    // bytes) gives 0. "9223372036854775808" is 2^63 and "8388608T" is 2^23 * 2^40, so both
    // overflow.
    EXPECT_EQ(ParseSizeOption(QStringView(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSizeOptionTable,
    testing::Values(
        BytesCase{"Bytes", u"123", 123}, BytesCase{"Zero", u"0", 0},
        BytesCase{"Kilo", u"4K", 4 * KiB}, BytesCase{"Mega", u"700M", 700 * MiB},
        BytesCase{"GigaFraction", u"4.5G", GiB * 9 / 2}, BytesCase{"Tera", u"1T", TiB},
        BytesCase{"LowerCase", u"700m", 700 * MiB}, BytesCase{"WithB", u"700MB", 700 * MiB},
        BytesCase{"WithIB", u"700MiB", 700 * MiB}, BytesCase{"Blanks", u" 2G ", 2 * GiB},
        BytesCase{"Rounded", u"0.5K", 512}, BytesCase{"TinyFraction", u"0.0001K", 0},
        BytesCase{"Largest", u"9223372036854775807", 9223372036854775807LL},
        BytesCase{"Empty", u"", std::nullopt}, BytesCase{"Blank", u" ", std::nullopt},
        BytesCase{"Negative", u"-1", std::nullopt}, BytesCase{"Plus", u"+1", std::nullopt},
        BytesCase{"FractionalBytes", u"1.5", std::nullopt},
        BytesCase{"SuffixOnly", u"M", std::nullopt},
        BytesCase{"UnknownSuffix", u"5P", std::nullopt},
        BytesCase{"TwoSuffixes", u"5MG", std::nullopt},
        BytesCase{"BlankBeforeSuffix", u"5 M", std::nullopt},
        BytesCase{"Grouping", u"1,000", std::nullopt},
        BytesCase{"PointWithoutDecimals", u"1.G", std::nullopt},
        BytesCase{"Exponent", u"1e3", std::nullopt}, BytesCase{"Hex", u"0x10", std::nullopt},
        BytesCase{"OverflowBytes", u"9223372036854775808", std::nullopt},
        BytesCase{"OverflowScaled", u"8388608T", std::nullopt}),
    caseName);

// Every size text FormatFileSize writes reads back to within its rounding.
TEST(SizeTextBytes, ReadsWhatFormatFileSizeWrites)
{
    // The values include 700 MiB (734003200), 5 GiB (5368709120) and 2^50, the largest, which the
    // tolerance still measures in GiB.
    for (const qint64 bytes : {qint64(0), qint64(1), qint64(1023), qint64(1024), qint64(1536),
                               qint64(734003200), qint64(5368709120), qint64(1) << 50}) {
        const QString text = FormatFileSize(QString::number(bytes));
        const std::optional<qint64> read = SizeTextBytes(text);
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        // The tolerance is half a unit in the second decimal, that is unit / 200; for 1536 the
        // unit is KiB, which gives 1024 / 200 = 5 bytes with integer division.
        const qint64 unit = bytes >= GiB ? GiB : bytes >= MiB ? MiB : bytes >= KiB ? KiB : 1;
        EXPECT_LE(std::abs(*read - bytes), unit / 200) << text.toStdString();
    }
}

// The byte count of a service result's size field, as the result list reads it.
struct FieldCase
{
    const char* name;
    // Read as UTF-8, like the service's field text.
    const char* field;
    std::optional<qint64> expected;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileSizeBytesTable : public testing::TestWithParam<FieldCase>
{};

TEST_P(FileSizeBytesTable, ReadsTheLeadingCount)
{
    // Only the leading run of decimal digits counts.
    EXPECT_EQ(FileSizeBytes(QString::fromUtf8(GetParam().field)), GetParam().expected);
}

// A leading plus sign and leading spaces are taken, but a leading tab is not; reading stops at the
// first non-digit, so "1536.9" gives 1536 and "12a34" gives 12. 4831838208 is 4.5 GiB, past what
// 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeBytesTable,
    testing::Values(FieldCase{"Plain", "1536", 1536}, FieldCase{"Zero", "0", 0},
                    FieldCase{"Beyond32Bits", "4831838208", 4831838208LL},
                    FieldCase{"LeadingBlanks", "  2048", 2048}, FieldCase{"Plus", "+2048", 2048},
                    FieldCase{"FloatWritten", "1536.9", 1536},
                    FieldCase{"TrailingText", "12a34", 12}, FieldCase{"Empty", "", std::nullopt},
                    FieldCase{"NoDigits", "abc", std::nullopt},
                    FieldCase{"Negative", "-5", std::nullopt},
                    FieldCase{"TabFirst", "\t2048", std::nullopt},
                    FieldCase{"Overflow", "99999999999999999999999", std::nullopt}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

} // namespace
