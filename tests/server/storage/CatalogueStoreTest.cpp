// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue store on each engine, with entries made here rather than by the catalogue's
// rules: a batch stores each hash and size once, reads by id and by id range, the passes of
// a search yield the holders of every term of the pass in index order (weight, then newer
// first), and a removal takes the resource out of the index too.

#include "server/storage/CatalogueStore.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/storage/ConnectionPool.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

std::string hashOf(int n)
{
    std::string hash = "0123456789ABCDEF0123456789ABCDE0";
    hash.back() = "0123456789ABCDEF"[n % 16];
    return hash;
}

NewResource resource(const std::string& name, int hash, std::int64_t weight,
                     std::vector<std::string> terms, std::int64_t size = 1000)
{
    return {name, size, hashOf(hash), {"words of " + name, weight, std::move(terms)}};
}

std::vector<std::string> namesOf(const std::vector<StoredResource>& resources)
{
    std::vector<std::string> names;
    for (const auto& r : resources) {
        names.push_back(r.name);
    }
    return names;
}

class CatalogueStoreTest : public testing::Test
{
protected:
    /// The candidates of a one-pass search for `terms`, as handed; the taker stops at `most`.
    std::vector<StoredResource> candidates(const std::vector<std::string>& terms,
                                           std::size_t most = 1000)
    {
        std::vector<StoredResource> found;
        store->search({terms}, 1000)->candidates(0, 10, most, [&](StoredResource r) {
            found.push_back(std::move(r));
            return found.size() < most;
        });
        return found;
    }

    TestDatabase m_database;
    ConnectionPool m_pool{m_database.address()};
    ConnectionPool::Lease m_connection = m_pool.acquire();
    std::unique_ptr<CatalogueStore> store = makeCatalogueStore(*m_connection);
};

TEST_F(CatalogueStoreTest, ABatchStoresEachHashAndSizeOnceAndReadsBackById)
{
    EXPECT_EQ(store->count(), 0);
    EXPECT_FALSE(store->idRange());
    EXPECT_TRUE(store->atOrAbove(0, 10).empty());
    // The first of duplicates is kept; the same hash with another size is another one.
    EXPECT_EQ(store->add({resource("a", 1, 1, {"ta"}), resource("b", 2, 1, {"ta"}),
                          resource("a again", 1, 1, {"ta"}), resource("c", 1, 1, {"ta"}, 2000)},
                         1'700'000'000),
              3);
    EXPECT_EQ(store->add({resource("b", 2, 1, {"ta"}), resource("d", 3, 1, {})}, 1'700'000'001), 1);
    EXPECT_EQ(store->count(), 4);

    const auto range = store->idRange();
    ASSERT_TRUE(range);
    const auto all = store->atOrAbove(range->first, 10);
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(all.back().id, range->second);
    EXPECT_EQ(namesOf(store->atOrAbove(all[1].id, 2)), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(namesOf(store->below(all[2].id, 10)), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(store->below(all[0].id, 10).empty());

    const auto c = store->find(all[2].id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "c");
    EXPECT_EQ(c->size, 2000);
    EXPECT_EQ(c->hash, hashOf(1));
    EXPECT_FALSE(store->find(range->second + 1));
}

TEST_F(CatalogueStoreTest, APassYieldsTheHoldersOfEveryTermLightestThenNewestFirst)
{
    ASSERT_EQ(
        store->add({resource("heavy old", 1, 9, {"ta", "tb"}), resource("light", 2, 3, {"ta"}),
                    resource("heavy new", 3, 9, {"ta", "tb"}), resource("other", 4, 1, {"tb"}),
                    resource("no terms", 5, 1, {})},
                   1),
        5);
    EXPECT_EQ(namesOf(candidates({"ta", "tb"})),
              (std::vector<std::string>{"heavy new", "heavy old"}));
    EXPECT_EQ(namesOf(candidates({"ta"})),
              (std::vector<std::string>{"light", "heavy new", "heavy old"}));
    EXPECT_EQ(namesOf(candidates({"tb"})),
              (std::vector<std::string>{"other", "heavy new", "heavy old"}));
    EXPECT_TRUE(candidates({"tc"}).empty());
    EXPECT_TRUE(candidates({"ta", "tc"}).empty());
    // The taker stops a pass; the words come with each candidate.
    const auto first = candidates({"ta"}, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].searchWords, "words of light");

    // Passes of one search each have their terms; none cut short by a generous bound.
    const auto search = store->search({{"ta", "tb"}, {"tb"}}, 1000);
    std::vector<std::string> seen;
    for (std::size_t pass = 0; pass < 2; ++pass) {
        search->candidates(pass, 10, 100, [&](StoredResource r) {
            seen.push_back(r.name);
            return true;
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"heavy new", "heavy old", "other", "heavy new",
                                              "heavy old"}));
    EXPECT_FALSE(search->cutShort());
}

TEST_F(CatalogueStoreTest, ARemovedResourceLeavesTheIndexAndTheOthersStay)
{
    ASSERT_EQ(store->add({resource("gone", 1, 2, {"ta", "tb"}), resource("kept", 2, 2, {"ta"})}, 1),
              2);
    int asked = 0;
    const auto entryOf = [&](const StoredResource& r) {
        ++asked;
        EXPECT_EQ(r.name, "gone");
        EXPECT_EQ(r.searchWords, "words of gone");
        return SearchEntry{*r.searchWords, 2, {"ta", "tb"}};
    };
    EXPECT_TRUE(store->remove(hashOf(1), 1000, entryOf));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store->count(), 1);
    EXPECT_EQ(namesOf(candidates({"ta"})), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(candidates({"tb"}).empty());
    EXPECT_FALSE(store->remove(hashOf(1), 1000, entryOf));
    EXPECT_FALSE(store->remove(hashOf(2), 999, entryOf)); // same hash, another size
    EXPECT_EQ(asked, 1);
}

} // namespace
