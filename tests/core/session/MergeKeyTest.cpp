// SPDX-License-Identifier: GPL-3.0-or-later
// The rule by which duplicates merge in the result list and in zorvane-cli, and the ed2k
// file ids by which taken files are remembered; the sort orders both share.

#include "core/session/MergeKey.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

#include "core/session/ResultOrder.h"

namespace {

// Tests the merge key that decides which results count as the same, the ed2k file id taken from a
// link, and the two orderings used to sort results. A file link with a non-empty hash gives
// "ed2k|HASH|SIZE", with the hash upper-cased and the name ignored. Otherwise a non-empty link
// gives "link|" plus the link, an empty link falls back to "url|" plus the detail URL, and both
// empty give an empty key. The ordering tests use stable_sort, so equal elements keep their input
// order.
struct KeyCase
{
    const char* name;
    const char16_t* link;
    const char16_t* detailUrl;
    const char16_t* expected;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Turns each case's name into the gtest test name suffix, which must be unique within the suite.
std::string caseName(const testing::TestParamInfo<KeyCase>& info)
{
    return info.param.name;
}

class MergeKeyTable : public testing::TestWithParam<KeyCase>
{};

TEST_P(MergeKeyTable, KeysByHashAndSizeElseDetailElseLink)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(ResultMergeKey(QString::fromUtf16(c.link), QString::fromUtf16(c.detailUrl)),
              QString::fromUtf16(c.expected));
}

// EmptyHashKeepsLink and OtherText show that any non-empty link, even one without a usable hash,
// is preferred over the detail URL.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeKeyTable,
    testing::Values(
        KeyCase{"HashAndSize", u"ed2k://|file|a.avi|100|ABCDEF|/", u"", u"ed2k|ABCDEF|100"},
        KeyCase{"HashCaseIgnored", u"ed2k://|file|a.avi|100|abcdef|/", u"", u"ed2k|ABCDEF|100"},
        KeyCase{"NameIgnored", u"ed2k://|file|other name.mkv|100|ABCDEF|h=X|/", u"",
                u"ed2k|ABCDEF|100"},
        KeyCase{"SchemeCaseIgnored", u"ED2K://|FILE|a|7|AB|/", u"", u"ed2k|AB|7"},
        KeyCase{"LinkWinsOverDetail", u"ed2k://|file|a|1|AB|/", u"http://site/d/1", u"ed2k|AB|1"},
        KeyCase{"DetailWhenNoLink", u"", u"http://site/d/1", u"url|http://site/d/1"},
        KeyCase{"EmptyHashKeepsLink", u"ed2k://|file|a|1||/", u"", u"link|ed2k://|file|a|1||/"},
        KeyCase{"NotAFileLink", u"ed2k://|server|1.2.3.4|4661|/", u"",
                u"link|ed2k://|server|1.2.3.4|4661|/"},
        KeyCase{"TooFewParts", u"ed2k://|file|a|1", u"", u"link|ed2k://|file|a|1"},
        KeyCase{"OtherText", u"magnet:?xt=1", u"http://x", u"link|magnet:?xt=1"},
        KeyCase{"Nothing", u"", u"", u""}),
    caseName);

TEST(MergeKey, SameFileSameKeyOtherSizeOtherKey)
{
    const QString a = QStringLiteral("ed2k://|file|a.avi|100|ABCDEF|/");
    const QString renamed = QStringLiteral("ed2k://|file|b.avi|100|abcdef|/");
    const QString otherSize = QStringLiteral("ed2k://|file|a.avi|101|ABCDEF|/");
    // A rename with the hash in lower case still merges; a size of 101 instead of 100 keeps the
    // two apart.
    EXPECT_EQ(ResultMergeKey(a, {}), ResultMergeKey(renamed, {}));
    EXPECT_NE(ResultMergeKey(a, {}), ResultMergeKey(otherSize, {}));
}

TEST(Ed2kFileIdTest, HashUpperCaseAndSizeAsWritten)
{
    // The size stays as the text written in the link, and Key joins hash and size with "|" without
    // the "ed2k" prefix that the merge key adds.
    const auto id = ParseEd2kFileId(u"ed2k://|file|名字.avi|734003200|0123456789abcdef|/");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Hash, QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(id->Size, QStringLiteral("734003200"));
    EXPECT_EQ(id->Key(), QStringLiteral("0123456789ABCDEF|734003200"));
    EXPECT_FALSE(ParseEd2kFileId(u""));
    // An empty hash yields no id, as it makes the merge key fall back to the whole link.
    EXPECT_FALSE(ParseEd2kFileId(u"ed2k://|file|a|1||/"));
}

TEST(ResultOrderTest, LargerFirstUnknownLast)
{
    std::vector<std::optional<qint64>> sizes{5, std::nullopt, 700, 0, std::nullopt, 5};
    // Sizes descend, 0 counts as known and sorts before every unknown, and the two 5s keep their
    // order.
    std::stable_sort(sizes.begin(), sizes.end(), LargerFirst);
    EXPECT_EQ(sizes,
              (std::vector<std::optional<qint64>>{700, 5, 5, 0, std::nullopt, std::nullopt}));
}

TEST(ResultOrderTest, NamesCaseIgnoredThenExact)
{
    QStringList names{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                      QStringLiteral("Gamma")};
    // Case is ignored first, and only names equal apart from case are then ordered exactly,
    // putting "Alpha" before "alpha".
    std::stable_sort(names.begin(), names.end(), NameBefore);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                  QStringLiteral("beta"), QStringLiteral("Gamma")}));
}

TEST(ResultOrderTest, ChineseNamesInPinyinOrderAndNumbersByValue)
{
    // 北京 běi, 成都 chéng, 上海 shàng, 甲 jiǎ, 乙 yǐ: not their code point order.
    QStringList names{QStringLiteral("上海"), QStringLiteral("乙"), QStringLiteral("北京"),
                      QStringLiteral("甲"), QStringLiteral("成都"), QStringLiteral("第10集"),
                      QStringLiteral("第2集")};
    // Digit runs compare by value, so 第2集 precedes 第10集 even though "1" sorts before "2".
    std::stable_sort(names.begin(), names.end(), NameBefore);
    EXPECT_EQ(names, (QStringList{QStringLiteral("北京"), QStringLiteral("成都"),
                                  QStringLiteral("第2集"), QStringLiteral("第10集"),
                                  QStringLiteral("甲"), QStringLiteral("上海"),
                                  QStringLiteral("乙")}));
}

} // namespace
