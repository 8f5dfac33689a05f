// SPDX-License-Identifier: GPL-3.0-or-later
// The list's results apart from their panels: merging duplicates (the first stays),
// sorting (stable), the known addresses, and the ids that find a result again.

#include "core/session/ResultList.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/// One result as a row of a case: name, address, detail page, bytes.
struct Row
{
    // Shown name of the result; the merge and sort tests compare these names.
    const char* name;
    const char* address;
    // A non-empty detail page makes the row a Powerful result, an empty one a Service result.
    const char* detail;
    // Size in bytes; nullopt stands for an unknown size, which the sort tests expect to be placed
    // last.
    std::optional<qint64> bytes;
};

/// A list whose top is rows.front().
ResultList listOf(const std::vector<Row>& rows)
{
    ResultList list;
    // Walks the rows bottom up because each addOnTop puts its entry above the ones already added,
    // so the last call leaves rows.front() on top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const bool powerful = *row->detail != '\0';
        // rend() - row gives each row its 1-based place from the top: with three rows the first
        // pass adds the last row with id 3, and the last pass adds rows.front() with id 1.
        list.addOnTop(static_cast<int>(rows.rend() - row),
                      TResultPanelData{powerful ? ResultKind::Powerful : ResultKind::Service,
                                       QString::fromUtf8(row->name),
                                       QString::fromUtf8(row->address), QString(),
                                       QString::fromUtf8(row->detail)},
                      row->bytes);
    }
    return list;
}

// Names top down, so a whole expected list order can be compared in one check.
QStringList names(const ResultList& list)
{
    QStringList result;
    for (const ResultEntry& entry : list.entries()) {
        result << entry.Data.Name;
    }
    return result;
}

struct MergeCase
{
    const char* name;
    std::vector<Row> rows;
    QStringList kept;
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResultListMerge : public testing::TestWithParam<MergeCase>
{};

TEST_P(ResultListMerge, FirstOfEachFileStays)
{
    ResultList list = listOf(GetParam().rows);
    // mergeDuplicates returns how many entries it removed, so it must equal the rows given minus
    // the names kept.
    const int merged = list.mergeDuplicates();
    EXPECT_EQ(names(list), GetParam().kept);
    EXPECT_EQ(merged, static_cast<int>(GetParam().rows.size()) - GetParam().kept.size());
}

// In SameHashAndSize, b carries a's size with the hash field in other letter case and is expected
// to merge into a, while c has another size and stays. Rows keyed only by detail page merge on an
// equal page. A row that has both an address and a detail page is kept apart from one with the
// same page but no address. Rows with nothing to key on are never merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultListMerge,
    testing::Values(
        MergeCase{"SameHashAndSize",
                  {{"a", "ed2k://|file|a|1|H|/", "", 1},
                   {"b", "ed2k://|file|other|1|h|/", "", 1},
                   {"c", "ed2k://|file|a|2|H|/", "", 2}},
                  {"a", "c"}},
        MergeCase{
            "SameDetailPage",
            {{"a", "", "http://s/1", 1}, {"b", "", "http://s/2", 1}, {"c", "", "http://s/1", 1}},
            {"a", "b"}},
        MergeCase{"FetchedAndUnfetchedStayApart",
                  {{"a", "ed2k://|file|a|1|H|/", "http://s/1", 1}, {"b", "", "http://s/1", 1}},
                  {"a", "b"}},
        MergeCase{"NothingToKeyNeverMerges",
                  {{"a", "", "", std::nullopt}, {"b", "", "", std::nullopt}},
                  {"a", "b"}},
        MergeCase{"NoDuplicates",
                  {{"a", "ed2k://|file|a|1|A|/", "", 1}, {"b", "ed2k://|file|b|1|B|/", "", 1}},
                  {"a", "b"}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(ResultListTest, SortsAreStableAndKeepEverything)
{
    ResultList list =
        listOf({{"b", "", "", 5}, {"A", "", "", std::nullopt}, {"c", "", "", 9}, {"a", "", "", 5}});
    // Largest first, with b before a because b was above a and both are 5; the unknown size of A
    // goes last.
    list.sortBySize();
    EXPECT_EQ(names(list), (QStringList{"c", "b", "a", "A"}));
    list.sortByName();
    // The expected order puts A before a.
    EXPECT_EQ(names(list), (QStringList{"A", "a", "b", "c"}));
}

TEST(ResultListTest, ReversedSortsKeepUnknownSizesLast)
{
    ResultList list =
        listOf({{"b", "", "", 5}, {"A", "", "", std::nullopt}, {"c", "", "", 9}, {"a", "", "", 5}});
    // Reversed gives smallest first with b still before a, yet A's unknown size stays at the
    // bottom instead of moving to the top.
    list.sortBySize(true);
    EXPECT_EQ(names(list), (QStringList{"b", "a", "c", "A"}));
    list.sortByName(true);
    EXPECT_EQ(names(list), (QStringList{"c", "b", "a", "A"}));
}

TEST(ResultListTest, KnownAddressesTopDownWithoutEmpty)
{
    const ResultList list = listOf({{"a", "ed2k://|file|a|1|A|/", "", 1},
                                    {"b", "", "http://s/2", 1},
                                    {"c", "ed2k://|file|c|1|C|/", "", 1}});
    // b has only a detail page and no address, so it is skipped; the order stays top down.
    EXPECT_EQ(list.knownAddresses(), (QStringList{"ed2k://|file|a|1|A|/", "ed2k://|file|c|1|C|/"}));
}

TEST(ResultListTest, IdsFindEntriesAcrossSortsAndMerges)
{
    ResultList list = listOf({{"b", "ed2k://|file|b|1|B|/", "", 1},
                              {"a", "ed2k://|file|a|2|A|/", "", 2},
                              {"b2", "ed2k://|file|b|1|B|/", "", 1}});
    // Ids are read before the sort, at positions 1 and 2, so finding them afterwards shows that an
    // id follows its entry, not its place.
    const int idOfA = list.entries().at(1).Id;
    const int idOfB2 = list.entries().at(2).Id;
    list.sortByName();
    ASSERT_NE(list.find(idOfA), nullptr);
    EXPECT_EQ(list.find(idOfA)->Data.Name, QStringLiteral("a"));
    // b2 has the same address as b and sits below it, so the merge drops b2 and its id finds
    // nothing.
    list.mergeDuplicates();
    EXPECT_EQ(list.find(idOfB2), nullptr);
    list.clear();
    EXPECT_TRUE(list.empty());
    // After clear, no id from before finds an entry.
    EXPECT_EQ(list.find(idOfA), nullptr);
}

} // namespace
