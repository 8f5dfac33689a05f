// SPDX-License-Identifier: GPL-3.0-or-later
// The resource rows a pool keeps for its searches: taken only at the catalogue version they
// were read at, dropped when a newer one is seen, bounded in memory with the least recently
// used going first; and searches on PostgreSQL read through them, seeing every change to
// the catalogue that moves its version, whoever made it.

#include "server/storage/ResourceRowCache.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "server/storage/ConnectionPool.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

StoredResource row(std::int64_t id, const std::string& name = "name")
{
    return {id, name, 1000, std::string(32, 'A'), "words of " + name};
}

/// The names of the rows of `ids` the cache gives at `version`, "-" for those it lacks.
std::vector<std::string> lookUp(ResourceRowCache& cache, std::int64_t version,
                                const std::vector<std::int64_t>& ids)
{
    std::unordered_map<std::int64_t, StoredResource> found;
    std::vector<std::int64_t> missing;
    cache.lookup(version, ids, found, missing);
    std::vector<std::string> names;
    for (const std::int64_t id : ids) {
        const auto row = found.find(id);
        names.push_back(row == found.end() ? "-" : row->second.name);
    }
    EXPECT_EQ(found.size() + missing.size(), ids.size());
    return names;
}

using Names = std::vector<std::string>;

TEST(ResourceRowCacheTest, RowsAreTakenOnlyAtTheVersionTheyWereReadAt)
{
    ResourceRowCache cache(1 << 20);
    cache.keep(5, row(1, "one"));
    cache.keep(5, row(2, "two"));
    EXPECT_EQ(lookUp(cache, 5, {1, 2, 3}), (Names{"one", "two", "-"}));
    // A search of an older snapshot neither takes nor keeps.
    EXPECT_EQ(lookUp(cache, 4, {1, 2}), (Names{"-", "-"}));
    cache.keep(4, row(3, "three at 4"));
    EXPECT_EQ(lookUp(cache, 5, {3}), (Names{"-"}));
    EXPECT_EQ(cache.size(), 2u);
    // A newer version drops every row kept before it.
    EXPECT_EQ(lookUp(cache, 6, {1, 2}), (Names{"-", "-"}));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
    cache.keep(6, row(1, "one at 6"));
    EXPECT_EQ(lookUp(cache, 6, {1}), (Names{"one at 6"}));
    EXPECT_EQ(lookUp(cache, 5, {1}), (Names{"-"})) << "the older version's rows are gone";
    // Every row asked for counts, as given or not.
    const CacheUse use = cache.use();
    EXPECT_EQ(use.hits, 3u);
    EXPECT_EQ(use.misses, 7u);
    EXPECT_EQ(use.entries, 1u);
    EXPECT_EQ(use.bytes, cache.bytes());
}

TEST(ResourceRowCacheTest, MemoryStaysBoundedAndTheLeastRecentlyUsedGoFirst)
{
    const std::size_t each = ResourceRowCache::costOf(row(1));
    ResourceRowCache cache(3 * each);
    for (std::int64_t id = 1; id <= 3; ++id) {
        cache.keep(1, row(id));
    }
    EXPECT_EQ(cache.bytes(), 3 * each);
    lookUp(cache, 1, {1}); // 1 is used again: 2 is now the least recently used
    cache.keep(1, row(4));
    EXPECT_EQ(lookUp(cache, 1, {1, 2, 3, 4}), (Names{"name", "-", "name", "name"}));
    EXPECT_LE(cache.bytes(), 3 * each);
    EXPECT_EQ(cache.size(), 3u);
    // A row kept twice counts once.
    cache.keep(1, row(4));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.bytes(), 3 * each);

    ResourceRowCache none(0);
    none.keep(1, row(1));
    EXPECT_EQ(lookUp(none, 1, {1}), (Names{"-"}));
    ResourceRowCache tooSmall(each - 1);
    tooSmall.keep(1, row(1));
    EXPECT_EQ(tooSmall.size(), 0u);
}

std::string hashOf(int n)
{
    std::string hash(32, '0');
    hash.back() = "0123456789ABCDEF"[n % 16];
    return hash;
}

NewResource resource(const std::string& name, int hash)
{
    return {name, 1000, hashOf(hash), {"words of " + name, 1, {"term"}}};
}

/// A server's view: a pool keeping rows for its searches, and its catalogue store.
struct Server
{
    explicit Server(const std::string& address, std::size_t rowCacheBytes)
        : pool(address, 16, ConnectionPool::Schema::Ensure, rowCacheBytes)
    {}

    Names search()
    {
        Names names;
        store->search({{"term"}}, 1000)->candidates(0, 10, 1000, [&](StoredResource r) {
            names.push_back(r.name);
            return true;
        });
        return names;
    }

    ConnectionPool pool;
    ConnectionPool::Lease connection = pool.acquire();
    std::unique_ptr<CatalogueStore> store = makeCatalogueStore(*connection);
};

TEST(ResourceRowCacheTest, SearchesReadThroughTheRowsAndSeeEveryChangeToTheCatalogue)
{
    TestDatabase database;
    Server server(database.address(), 1 << 20);
    Server other(database.address(), 0); // another server, or the admin commands
    const bool postgres = server.connection->dialect() == Dialect::Postgres;
    ASSERT_EQ(server.store->add({resource("a", 1), resource("b", 2), resource("c", 3)}, 1), 3);
    EXPECT_EQ(server.search(), (Names{"c", "b", "a"}));
    // Only PostgreSQL's searches keep rows: SQLite reads its own file.
    ASSERT_NE(server.pool.rowCache(), nullptr);
    EXPECT_EQ(server.pool.rowCache()->size(), postgres ? 3u : 0u);
    EXPECT_EQ(server.search(), (Names{"c", "b", "a"})) << "read again through the rows kept";

    const auto entryOf = [](const StoredResource& r) {
        return SearchEntry{*r.searchWords, 1, {"term"}};
    };
    ASSERT_TRUE(other.store->remove(hashOf(2), 1000, entryOf));
    EXPECT_EQ(server.search(), (Names{"c", "a"}));
    ASSERT_EQ(other.store->add({resource("d", 4)}, 2), 1);
    EXPECT_EQ(server.search(), (Names{"d", "c", "a"}));

    if (!postgres) {
        return;
    }
    // A row changed without moving the version (triggers off, as only a superuser can) is
    // still served as kept: the search did not read it again. Once the version moves, the
    // change shows.
    other.connection->exec("SET session_replication_role = replica");
    other.connection->exec("UPDATE resource SET name = 'a renamed' WHERE name = 'a'");
    other.connection->exec("SET session_replication_role = DEFAULT");
    EXPECT_EQ(server.search(), (Names{"d", "c", "a"}));
    other.connection->exec("UPDATE catalogue_change SET version = version + 1");
    EXPECT_EQ(server.search(), (Names{"d", "c", "a renamed"}));
}

} // namespace
