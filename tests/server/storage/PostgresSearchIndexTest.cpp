// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL search index: its posting blocks, searches that stay exact while segments
// are written and merged, a search's snapshot against a merge committed meanwhile, and
// the indexing of a database made by the version that searched through trigram indexes.

#include "server/storage/PostgresSearchIndex.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/demo/DemoCatalogue.h"
#include "server/domain/Catalogue.h"
#include "server/domain/CatalogueTerms.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/OrderKey.h"
#include "server/storage/PgConnection.h"
#include "server/storage/PostingBlocks.h"
#include "server/storage/PostingListCache.h"
#include "server/storage/Schema.h"
#include "server/storage/Transaction.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

/// The index is PostgreSQL's own: these tests run where the pool's connections are.
PgConnection& postgres(Connection& connection)
{
    return dynamic_cast<PgConnection&>(connection);
}

/// The bytes that hexadecimal text stands for, as the database keeps a block.
std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

TEST(PostingBlocksTest, KeysComeBackAsTheyWent)
{
    const std::int64_t big = std::int64_t{1} << 61;
    const std::vector<std::vector<std::int64_t>> lists = {
        {},
        {1},
        {5, 6, 7, 300, 70'000},
        {1, big, big + 1, big * 3},
    };
    std::vector<std::vector<std::int64_t>> all = lists;
    std::vector<std::int64_t> long_;
    for (std::int64_t i = 0; i < 600; ++i) {
        long_.push_back(i * i * 1000 + 3);
    }
    all.push_back(long_);
    for (const auto& keys : all) {
        const auto blocks = encodePostings(keys);
        EXPECT_EQ(blocks.size(), (keys.size() + kBlockKeys - 1) / kBlockKeys);
        std::vector<std::int64_t> back;
        std::vector<std::int64_t> fromBytes;
        for (const auto& block : blocks) {
            const std::size_t before = back.size();
            decodePostings(block.firstKey, block.deltasHex, back);
            EXPECT_EQ(back[before], block.firstKey);
            EXPECT_EQ(back.back(), block.lastKey);
            decodePostingBytes(block.firstKey, bytesOfHex(block.deltasHex), fromBytes);
        }
        EXPECT_EQ(back, keys);
        EXPECT_EQ(fromBytes, keys);
    }
}

TEST(PostingBlocksTest, DamagedBlocksAreRefused)
{
    for (const char* damaged : {"0", "zz", "80", "00", "8181818181818181818101"}) {
        std::vector<std::int64_t> keys;
        EXPECT_THROW(decodePostings(1, damaged, keys), std::runtime_error) << damaged;
    }
    for (const char* damaged : {"80", "00", "8181818181818181818101"}) {
        std::vector<std::int64_t> keys;
        EXPECT_THROW(decodePostingBytes(1, bytesOfHex(damaged), keys), std::runtime_error)
            << damaged;
    }
}

class PostgresIndex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::onPostgres()) {
            GTEST_SKIP() << "the posting blocks are the PostgreSQL search index";
        }
    }

    /// Opened on first use: the schema is made or brought up to date then.
    ConnectionPool& pool()
    {
        if (!m_pool) {
            // Searches read through kept rows and posting lists, as a server's do; a
            // megabyte holds a few thousand rows, so some go again as the searches go on.
            m_pool = std::make_unique<ConnectionPool>(
                m_database.address(), 16, ConnectionPool::Schema::Ensure, 1 << 20, 1 << 20);
        }
        return *m_pool;
    }

    /// What the search must answer: every stored name ranked by rankOf, then shorter
    /// names first, then newer.
    std::vector<std::int64_t> expected(const std::string& keywords, std::size_t limit) const
    {
        const auto keys = keywordKeys(keywords);
        std::vector<std::pair<std::pair<int, std::int64_t>, std::int64_t>> ranked;
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            const auto id = static_cast<std::int64_t>(i + 1);
            const auto rank = rankOf(KeyedName::fromWords(searchKeyWords(m_names[i])), keys);
            if (rank) {
                ranked.push_back(
                    {{static_cast<int>(*rank),
                      orderKey(static_cast<std::int64_t>(utf8::length(m_names[i])), id)},
                     id});
            }
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) {
            ids.push_back(ranked[i].second);
        }
        return ids;
    }

    std::vector<std::int64_t> found(const std::string& keywords, std::size_t limit)
    {
        const auto connection = pool().acquire();
        std::vector<std::int64_t> ids;
        for (const auto& resource : Catalogue(*connection).search(keywords, limit)) {
            ids.push_back(resource.id);
        }
        return ids;
    }

    void expectExactSearches()
    {
        for (const char* keywords :
             {"star", "星河", "x", "mp", "1080p bluray", "中", "harbor winter", "国语中字",
              "setup.iso", "s", "nothing-matches", "2019", "王明"}) {
            for (const std::size_t limit : {1, 25, 400}) {
                EXPECT_EQ(found(keywords, limit), expected(keywords, limit))
                    << keywords << " limit " << limit;
            }
        }
    }

    /// `segments` batches of `each` new resources, a segment each.
    void addSegments(int segments, int each)
    {
        const auto writer = pool().acquire();
        Catalogue catalogue(*writer);
        for (int segment = 0; segment < segments; ++segment) {
            std::vector<Ed2kLink> links;
            for (int i = 0; i < each; ++i) {
                links.push_back(nextLink());
            }
            catalogue.addBatch(links);
        }
    }

    Ed2kLink nextLink()
    {
        Ed2kLink link = m_demo.next();
        m_names.push_back(link.name);
        return link;
    }

    TestDatabase m_database;
    std::unique_ptr<ConnectionPool> m_pool;
    DemoCatalogue m_demo{7};
    std::vector<std::string> m_names; ///< by id - 1
};

TEST_F(PostgresIndex, SearchesStayExactWhileSegmentsAreWrittenAndMerged)
{
    const auto connection = pool().acquire();
    Catalogue catalogue(*connection);
    PostgresSearchIndex index(postgres(*connection));
    // Batches, then single additions: segments of several sizes, merged as they gather.
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<Ed2kLink> links;
        for (int i = 0; i < 700; ++i) {
            links.push_back(nextLink());
        }
        ASSERT_EQ(catalogue.addBatch(links), 700);
    }
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(catalogue.add(nextLink()), Catalogue::AddOutcome::Added);
    }
    // Eight of a size are merged: never more than seven in any size class.
    EXPECT_LE(index.segmentCount(), 7 * 4);
    EXPECT_GT(index.segmentCount(), 1);
    expectExactSearches();
    // In many segments, terms have more than their first blocks: the later searches of a
    // keyword read those lists from memory.
    EXPECT_GT(pool().postingCache()->use().hits, 0u);

    index.mergeAll();
    EXPECT_EQ(index.segmentCount(), 1);
    expectExactSearches();

    // A batch that repeats present links and itself adds only the new one, once.
    std::vector<Ed2kLink> again;
    again.push_back(m_demo.next());
    m_names.push_back(again.back().name);
    again.push_back(again.back());
    EXPECT_EQ(catalogue.addBatch(again), 1);
    EXPECT_EQ(catalogue.size(), static_cast<std::int64_t>(m_names.size()));
    expectExactSearches();
}

/// Every key of a term from `postings`, ascending.
std::vector<std::int64_t> allKeysOf(TermPostings& postings)
{
    std::vector<std::int64_t> keys;
    for (auto key = postings.seek(0); key; key = postings.seek(*key + 1)) {
        keys.push_back(*key);
    }
    return keys;
}

TEST_F(PostgresIndex, ASearchReadsOneSnapshotWhileAMergeCommits)
{
    addSegments(4, 400);
    const std::string term = rankTerms(MatchRank::Contains, keywordKeys("x")).front();
    const auto reader = pool().acquire();
    std::vector<std::int64_t> keys;
    {
        const TransactionUnlessOpen snapshot(*reader, kReadSnapshot);
        TermPostings postings(*reader, term);
        // Read a little, let another connection merge everything, read on.
        for (auto key = postings.seek(0); key; key = postings.seek(*key + 1)) {
            keys.push_back(*key);
            if (keys.size() == 3) {
                const auto merger = pool().acquire();
                PostgresSearchIndex(postgres(*merger)).mergeAll();
                EXPECT_EQ(PostgresSearchIndex(postgres(*merger)).segmentCount(), 1);
            }
        }
    }
    TermPostings postings(*reader, term);
    const std::vector<std::int64_t> afterMerge = allKeysOf(postings);
    EXPECT_GT(keys.size(), 100u);
    EXPECT_EQ(keys, afterMerge);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(PostgresIndex, KeptPostingListsServeOnlyTheIndexStateTheyWereReadAt)
{
    addSegments(7, 500); // the eighth of a size would merge them
    const std::string term = rankTerms(MatchRank::Contains, keywordKeys("e")).front();
    const auto reader = pool().acquire();
    // Every key of the term, read in one snapshot past its first blocks.
    const auto allKeys = [&] {
        const TransactionUnlessOpen snapshot(*reader, kReadSnapshot);
        const FirstBlocks first(*reader, {term});
        EXPECT_TRUE(first.indexState().has_value());
        TermPostings postings(*reader, term, first.blocksOf(term), nullptr, first.indexState());
        return allKeysOf(postings);
    };
    const auto& cache = *pool().postingCache();
    const std::vector<std::int64_t> read = allKeys();
    EXPECT_GT(read.size(), FirstBlocks::kCount * kBlockKeys); // more than the first blocks
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(cache.use().entries, 1u);
    EXPECT_EQ(cache.use().hits, 0u);

    EXPECT_EQ(allKeys(), read); // from memory
    EXPECT_EQ(cache.use().hits, 1u);

    // A merge lays the same keys out in other blocks and changes no resource, so the
    // catalogue's version stays: the kept list, in the old blocks, must not be taken.
    {
        const auto merger = pool().acquire();
        PostgresSearchIndex(postgres(*merger)).mergeAll();
    }
    EXPECT_EQ(allKeys(), read);
    EXPECT_EQ(cache.use().hits, 1u);
    EXPECT_EQ(allKeys(), read);
    EXPECT_EQ(cache.use().hits, 2u);

    // A new resource changes the version; its key is found.
    {
        const auto writer = pool().acquire();
        Ed2kLink link = nextLink();
        link.name = "e-" + link.name;
        m_names.back() = link.name;
        ASSERT_EQ(Catalogue(*writer).add(link), Catalogue::AddOutcome::Added);
    }
    const std::vector<std::int64_t> grown = allKeys();
    EXPECT_EQ(grown.size(), read.size() + 1);
    EXPECT_EQ(cache.use().hits, 2u);
}

TEST(PostingListCacheTest, ListsOfOneStateWithinTheBound)
{
    const auto blocks = [](std::size_t count) {
        auto list = std::make_shared<std::vector<ReadBlock>>();
        for (std::size_t i = 0; i < count; ++i) {
            list->push_back({static_cast<std::int64_t>(i), 1, static_cast<std::int64_t>(i),
                             std::string(100, 'd')});
        }
        return PostingListCache::List(std::move(list));
    };
    const std::size_t oneList = PostingListCache::costOf("term-a", *blocks(10));
    PostingListCache cache(oneList * 2 + oneList / 2); // two lists of ten blocks fit
    const PostingListCache::IndexState state{5, 9};

    EXPECT_FALSE(cache.find(state, "term-a").list);
    cache.keep(state, "term-a", blocks(10));
    cache.keep(state, "term-b", blocks(10));
    EXPECT_TRUE(cache.find(state, "term-a").list); // now used more recently than b
    cache.keep(state, "term-c", blocks(10));
    EXPECT_TRUE(cache.find(state, "term-a").list);
    EXPECT_FALSE(cache.find(state, "term-b").list); // the least recently used went
    EXPECT_TRUE(cache.find(state, "term-c").list);
    EXPECT_LE(cache.use().bytes, oneList * 2 + oneList / 2);
    cache.keep(state, "term-big", blocks(40)); // more than the whole bound: not kept
    EXPECT_FALSE(cache.find(state, "term-big").list);

    cache.keepTooLong(state, "term-long");
    EXPECT_TRUE(cache.find(state, "term-long").tooLong);

    // An older state neither takes nor keeps; a newer one (a merge: a newer segment at
    // the same version) drops everything.
    EXPECT_FALSE(cache.find({4, 20}, "term-a").list);
    cache.keep({4, 20}, "term-old", blocks(1));
    EXPECT_FALSE(cache.find(state, "term-old").list);
    EXPECT_TRUE(cache.find(state, "term-a").list);
    EXPECT_FALSE(cache.find({5, 10}, "term-a").list);
    EXPECT_FALSE(cache.find({5, 10}, "term-long").tooLong);
    EXPECT_EQ(cache.use().entries, 0u);

    PostingListCache none(0);
    none.keep(state, "term-a", blocks(1));
    EXPECT_FALSE(none.find(state, "term-a").list);
}

// The tables of resources as the version that searched through trigram indexes left them.
constexpr const char* kTrigramVersionSchema = R"sql(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE TABLE resource(
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    size BIGINT NOT NULL CHECK(size > 0),
    hash TEXT NOT NULL CHECK(length(hash) = 32),
    added_at BIGINT NOT NULL,
    search_words TEXT,
    search_key TEXT,
    name_length INTEGER,
    word_starts TEXT,
    UNIQUE(hash, size)
);
CREATE INDEX resource_unkeyed ON resource(id) WHERE search_words IS NULL;
CREATE INDEX resource_order ON resource(name_length, id DESC);
CREATE INDEX resource_key_prefix
    ON resource(left(search_key, 64) text_pattern_ops, name_length, id DESC);
CREATE INDEX resource_key_trigrams ON resource USING gin(search_key gin_trgm_ops);
CREATE INDEX resource_word_start_trigrams ON resource USING gin(word_starts gin_trgm_ops);
CREATE TABLE schema_version(version INTEGER NOT NULL);
INSERT INTO schema_version(version) VALUES (1);
)sql";

TEST_F(PostgresIndex, TrigramVersionDatabaseIsIndexedInResumableBatches)
{
    {
        auto old = openConnection(m_database.address());
        old->exec(kTrigramVersionSchema);
        for (int i = 0; i < 230; ++i) {
            const Ed2kLink link = nextLink();
            const KeyedName keyed = KeyedName::fromWords(searchKeyWords(link.name));
            auto insert = old->prepare(
                "INSERT INTO resource(name, size, hash, added_at, search_words, search_key, "
                "name_length, word_starts) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, '')");
            insert.bindAll(link.name, link.size, link.hash, keyed.stored(), keyed.key,
                           static_cast<std::int64_t>(utf8::length(link.name)));
            insert.run();
        }
    }
    {
        // The first start is interrupted after two batches.
        const auto connection = pool().acquire();
        Catalogue catalogue(*connection);
        EXPECT_TRUE(catalogue.search("x", 10).empty()); // not indexed yet
        EXPECT_THROW(catalogue.completeIndex(interruptAtBatch(2), 50), std::runtime_error);
    }
    const auto connection = pool().acquire();
    Catalogue catalogue(*connection);
    // Added by the new version meanwhile: indexed at once, not again by the migration.
    catalogue.add(nextLink());
    std::vector<std::int64_t> seen;
    EXPECT_EQ(catalogue.completeIndex(
                  [&](std::int64_t done, std::int64_t total) {
                      seen.push_back(done);
                      EXPECT_EQ(total, 130);
                  },
                  50),
              130);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{50, 100, 130}));
    EXPECT_EQ(catalogue.completeIndex({}), 0);
    EXPECT_EQ(PostgresSearchIndex(postgres(*connection)).segmentCount(), 1);
    expectExactSearches();

    auto leftovers = connection->prepare(
        "SELECT count(*) FROM pg_indexes WHERE tablename = 'resource' AND indexname LIKE "
        "'%trigrams'");
    leftovers.step();
    EXPECT_EQ(leftovers.columnInt(0), 0);
    auto version = connection->prepare("SELECT version FROM schema_version");
    version.step();
    EXPECT_EQ(version.columnInt(0), 2);
}

} // namespace
