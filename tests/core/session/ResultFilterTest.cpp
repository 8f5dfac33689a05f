// SPDX-License-Identifier: GPL-3.0-or-later
// The filter line and the size boxes of the result list: names found regardless of
// letter case and character width, sizes within inclusive bounds (unknown sizes hidden
// while a bound is set, as zorvane-cli does), and the boxes read as the cli reads its
// size options.

#include "core/session/ResultFilter.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/session/ResultList.h"

namespace {

// Tests ResultFilter, which decides from a text and two optional byte bounds whether an entry of
// the result list stays shown. It also tests ParseSizeBounds, which reads the size boxes into such
// bounds and flags what could not be read. Names are compared after FilterFold, which maps
// full-width forms to half width and ignores letter case. Bounds are inclusive, and once either
// one is set an entry of unknown size is hidden. The entry helper fixes Id and Number, so only
// name and size vary between cases.
constexpr qint64 KiB = qint64(1) << 10;
// These are binary multiples: KiB is 1024, MiB 1048576 and GiB 1073741824, matching the suffixes
// the boxes accept.
constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;

ResultEntry entry(const char16_t* name, std::optional<qint64> bytes)
{
    ResultEntry result;
    result.Id = 1;
    result.Number = 1;
    result.Data.Name = QString::fromUtf16(name);
    result.Bytes = bytes;
    return result;
}

// ---- Names -----------------------------------------------------------------------------

struct NameCase
{
    const char* name;
    const char16_t* filter;
    const char16_t* resultName;
    bool shown;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterByName : public testing::TestWithParam<NameCase>
{};

TEST_P(FilterByName, FindsTheTextIgnoringCaseAndWidth)
{
    const ResultFilter filter(QString::fromUtf16(GetParam().filter), std::nullopt, std::nullopt);
    EXPECT_EQ(filter.accepts(entry(GetParam().resultName, 1)), GetParam().shown);
    // Unknown sizes matter only to bounds.
    EXPECT_EQ(filter.accepts(entry(GetParam().resultName, std::nullopt)), GetParam().shown);
}

// The text is matched as a substring after both sides are folded, so "ＡＢＣ１２" finds "abc12.mkv" and
// half-width katakana finds full-width. Chinese is left alone: simplified does not match
// traditional, and 《》 are not dropped. A blank is searched for as typed, not trimmed. The ligature
// ﬁ is found by "fi", and the composed é by a decomposed e plus accent.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterByName,
    testing::Values(
        NameCase{"EmptyTextShowsAll", u"", u"anything", true},
        NameCase{"EmptyTextShowsEmptyName", u"", u"", true}, NameCase{"Part", u"bc", u"abcd", true},
        NameCase{"Absent", u"xyz", u"abcd", false}, NameCase{"Whole", u"abcd", u"abcd", true},
        NameCase{"LongerThanName", u"abcde", u"abcd", false},
        NameCase{"UpperTextLowerName", u"ABC", u"xabcx", true},
        NameCase{"LowerTextUpperName", u"abc", u"XABCX", true},
        NameCase{"FullWidthText", u"ＡＢＣ１２", u"abc12.mkv", true},
        NameCase{"FullWidthName", u"abc12", u"ＡＢＣ１２.mkv", true},
        NameCase{"FullWidthLowerAndUpper", u"ａｂｃ", u"ABC", true},
        NameCase{"FullWidthSpaceInText", u"a\u3000b", u"a b", true},
        NameCase{"FullWidthSpaceInName", u"a b", u"a\u3000b", true},
        NameCase{"FullWidthPunctuation", u"（2024）", u"电影(2024)", true},
        NameCase{"HalfWidthKatakana", u"ｶﾀｶﾅ", u"カタカナ", true},
        NameCase{"Chinese", u"星河", u"银河星河传说", true},
        NameCase{"ChineseAbsent", u"星海", u"银河星河传说", false},
        NameCase{"ChineseWithFullWidthDigits", u"第１集", u"天龙八部第1集", true},
        NameCase{"SimplifiedIsNotTraditional", u"电影", u"電影", false},
        NameCase{"ChinesePunctuationKept", u"《三体》", u"三体全集", false},
        NameCase{"BlankIsLookedFor", u" ", u"ab", false},
        NameCase{"BlankFound", u" ", u"a b", true}, NameCase{"NonAsciiCase", u"ÄÖ", u"häöx", true},
        NameCase{"GreekCase", u"ΣΑ", u"σα", true},
        NameCase{"ComposedAndDecomposed", u"e\u0301", u"caf\u00e9", true},
        NameCase{"Ligature", u"fi", u"\ufb01le", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterFold, FoldsWidthAndCaseButLeavesChineseAlone)
{
    // Full-width letters, digits and the ideographic space U+3000 become lower-case ASCII and a
    // plain space.
    EXPECT_EQ(FilterFold(u"ＡＢＣ１２\u3000Ｘ"), QStringLiteral("abc12 x"));
    // Chinese characters and the brackets around 高清 come back unchanged.
    EXPECT_EQ(FilterFold(u"银河星河传说 第一季【高清】"),
              QStringLiteral("银河星河传说 第一季【高清】"));
    EXPECT_EQ(FilterFold(u""), QString());
}

// ---- Sizes -----------------------------------------------------------------------------

struct SizeCase
{
    const char* name;
    // An empty optional means no bound on that side.
    std::optional<qint64> minBytes;
    std::optional<qint64> maxBytes;
    std::optional<qint64> bytes;
    bool shown;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterBySize : public testing::TestWithParam<SizeCase>
{};

TEST_P(FilterBySize, KeepsSizesWithinTheBounds)
{
    const SizeCase& c = GetParam();
    // An empty text leaves only the bounds to decide.
    const ResultFilter filter(QString(), c.minBytes, c.maxBytes);
    EXPECT_EQ(filter.accepts(entry(u"name", c.bytes)), c.shown);
    // accepts and acceptsSize must give the same answer for every case.
    EXPECT_EQ(filter.acceptsSize(c.bytes), c.shown);
    // A text that the name holds changes nothing; one it lacks hides it whatever its size.
    EXPECT_EQ(ResultFilter(QStringLiteral("NAM"), c.minBytes, c.maxBytes)
                  .accepts(entry(u"name", c.bytes)),
              c.shown);
    // "other" never occurs in "name", so the entry is hidden even in the cases that have no
    // bounds.
    EXPECT_FALSE(ResultFilter(QStringLiteral("other"), c.minBytes, c.maxBytes)
                     .accepts(entry(u"name", c.bytes)));
}

// MinAboveMax hides everything instead of swapping the bounds, and a max of 0 keeps only empty
// files. A bound of 0 still hides unknown sizes. Largest accepts a size equal to the largest
// qint64 when it sits exactly on the upper bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterBySize,
    testing::Values(
        SizeCase{"NoBoundsKnown", std::nullopt, std::nullopt, 5, true},
        SizeCase{"NoBoundsUnknown", std::nullopt, std::nullopt, std::nullopt, true},
        SizeCase{"AboveMin", 100, std::nullopt, 101, true},
        SizeCase{"AtMin", 100, std::nullopt, 100, true},
        SizeCase{"BelowMin", 100, std::nullopt, 99, false},
        SizeCase{"BelowMax", std::nullopt, 100, 99, true},
        SizeCase{"AtMax", std::nullopt, 100, 100, true},
        SizeCase{"AboveMax", std::nullopt, 100, 101, false}, SizeCase{"Within", 10, 20, 15, true},
        SizeCase{"AtBothBounds", 20, 20, 20, true}, SizeCase{"BelowRange", 10, 20, 9, false},
        SizeCase{"AboveRange", 10, 20, 21, false},
        SizeCase{"ZeroMinShowsEmptyFile", 0, std::nullopt, 0, true},
        SizeCase{"ZeroMaxShowsOnlyEmptyFiles", std::nullopt, 0, 1, false},
        SizeCase{"MinAboveMaxShowsNothing", 20, 10, 15, false},
        SizeCase{"UnknownHiddenByMin", 0, std::nullopt, std::nullopt, false},
        SizeCase{"UnknownHiddenByMax", std::nullopt, 9223372036854775807LL, std::nullopt, false},
        SizeCase{"UnknownHiddenByBoth", 0, 100, std::nullopt, false},
        SizeCase{"Largest", GiB, 9223372036854775807LL, 9223372036854775807LL, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultFilter, IsActiveWhileAnyCriterionIsSet)
{
    // Only the presence of a criterion matters, so a blank text or a bound of 0 makes the filter
    // active.
    EXPECT_FALSE(ResultFilter().active());
    EXPECT_FALSE(ResultFilter(QString(), std::nullopt, std::nullopt).active());
    EXPECT_TRUE(ResultFilter(QStringLiteral("a"), std::nullopt, std::nullopt).active());
    EXPECT_TRUE(ResultFilter(QStringLiteral(" "), std::nullopt, std::nullopt).active());
    EXPECT_TRUE(ResultFilter(QString(), 0, std::nullopt).active());
    EXPECT_TRUE(ResultFilter(QString(), std::nullopt, 0).active());
}

TEST(ResultFilter, KeepsWhatItWasGivenAndComparesByIt)
{
    const ResultFilter filter(QStringLiteral("ＡＢ"), 1, 2);
    EXPECT_EQ(filter.text(), QStringLiteral("ＡＢ")); // as typed, for the box
    EXPECT_EQ(filter.minBytes(), 1);
    EXPECT_EQ(filter.maxBytes(), 2);
    // Equality compares the text as typed, not as folded: "ＡＢ" and "AB" fold alike but still
    // differ.
    EXPECT_EQ(filter, ResultFilter(QStringLiteral("ＡＢ"), 1, 2));
    EXPECT_FALSE(filter == ResultFilter(QStringLiteral("AB"), 1, 2));
    EXPECT_FALSE(filter == ResultFilter(QStringLiteral("ＡＢ"), std::nullopt, 2));
    EXPECT_FALSE(filter == ResultFilter(QStringLiteral("ＡＢ"), 1, 3));
    EXPECT_EQ(ResultFilter(), ResultFilter(QString(), std::nullopt, std::nullopt));
}

// ---- The size boxes --------------------------------------------------------------------

struct BoundsCase
{
    const char* name;
    const char16_t* minText;
    const char16_t* maxText;
    std::optional<qint64> minBytes;
    std::optional<qint64> maxBytes;
    // Set when a box holds text that cannot be read as a size; its bound is then empty, just as a
    // blank box gives.
    bool minUnreadable;
    bool maxUnreadable;
    bool minAboveMax;
};

void PrintTo(const BoundsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeBoxes : public testing::TestWithParam<BoundsCase>
{};

TEST_P(SizeBoxes, ReadAsTheCliReadsItsSizeOptions)
{
    const BoundsCase& c = GetParam();
    // Each box is read on its own; ok holds only when both boxes read and, if both hold a number,
    // min does not exceed max.
    const SizeBounds bounds = ParseSizeBounds(QStringView(c.minText), QStringView(c.maxText));
    EXPECT_EQ(bounds.minBytes, c.minBytes);
    EXPECT_EQ(bounds.maxBytes, c.maxBytes);
    EXPECT_EQ(bounds.minUnreadable, c.minUnreadable);
    EXPECT_EQ(bounds.maxUnreadable, c.maxUnreadable);
    EXPECT_EQ(bounds.minAboveMax, c.minAboveMax);
    EXPECT_EQ(bounds.ok(), !c.minUnreadable && !c.maxUnreadable && !c.minAboveMax);
}

// A short alias keeps the table rows below compact.
constexpr auto none = std::nullopt;

// Suffixes are binary and any letter case works: "4.5G" is 4.5 × 1073741824 = 4831838208 bytes,
// and "1024" equals "1K". A fraction needs a suffix, so bare "1.5" is unreadable, as are a blank
// before the suffix, "-1", "1,000" and the P suffix. "8388608T" is 2^23 × 2^40 = 2^63, one past
// the largest qint64, so it is refused. An unreadable min is never compared, so no order error is
// reported beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeBoxes,
    testing::Values(
        BoundsCase{"BothEmpty", u"", u"", none, none, false, false, false},
        BoundsCase{"BothBlank", u"  ", u"\u3000", none, none, false, false, false},
        BoundsCase{"MinOnly", u"700M", u"", 700 * MiB, none, false, false, false},
        BoundsCase{"MaxOnly", u"", u"4.5G", none, GiB * 9 / 2, false, false, false},
        BoundsCase{"Both", u"1K", u"2K", KiB, 2 * KiB, false, false, false},
        BoundsCase{"Equal", u"1024", u"1K", KiB, KiB, false, false, false},
        BoundsCase{"PlainBytes", u"0", u"123", 0, 123, false, false, false},
        BoundsCase{"SuffixesAnyCase", u"1kb", u"1GiB", KiB, GiB, false, false, false},
        BoundsCase{"BlanksAround", u" 1M ", u"\t2M\u3000", MiB, 2 * MiB, false, false, false},
        BoundsCase{"FullWidth", u"７００Ｍ", u"１Ｇ", 700 * MiB, GiB, false, false, false},
        BoundsCase{"MinAboveMax", u"2G", u"1G", 2 * GiB, GiB, false, false, true},
        BoundsCase{"MinUnreadable", u"lots", u"1G", none, GiB, true, false, false},
        BoundsCase{"MaxUnreadable", u"1M", u"5P", MiB, none, false, true, false},
        BoundsCase{"BothUnreadable", u"-1", u"1,000", none, none, true, true, false},
        BoundsCase{"BlankBeforeSuffix", u"700 M", u"", none, none, true, false, false},
        BoundsCase{"FractionalBytes", u"", u"1.5", none, none, false, true, false},
        BoundsCase{"TooLarge", u"8388608T", u"", none, none, true, false, false},
        BoundsCase{"UnreadableMinIsNoOrderError", u"x", u"0", none, 0, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
