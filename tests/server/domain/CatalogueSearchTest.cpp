// SPDX-License-Identifier: GPL-3.0-or-later
// Search keys and ranking of the catalogue: a table of (stored name, typed keywords, mode,
// found or not, position), the search key itself, and the re-keying of a database made
// by the first version.

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/domain/Catalogue.h"
#include "server/domain/CatalogueTerms.h"
#include "server/domain/SearchKey.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/OrderKey.h"
#include "server/storage/SqliteConnection.h"
#include "server/storage/Transaction.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// The catalogue every case searches, in the order of adding (later ones are newer).
const std::vector<std::string> kNames = {
    "Movie.1080p.BluRay.mkv",
    "O'Brien; DROP TABLE x--.avi",
    "銀河英雄傳說.第01集.mkv",
    "银河铁道之夜.mp4",
    "【星河】《第01集》「高清」(国语)[中字].mp4",
    "Zero\u200BWidth\u00ADSoft.txt",
    "\uFB01le.\u2460.\uFF12\uFF10\uFF11\uFF19.pdf", // fi ligature, circled 1, full-width 2019
    "Dark.Star.Rising.2019.mkv",
    "Star",
    "STAR!",
    "Starlight.Express.avi",
    "Star.Trek.mkv",
    "Lodestar.mp3",
    "Rockstar Games Collection.iso",
    "Dark Star",
    "The.Star.avi",
    "One.Star.avi",
    "Silent.Night.avi",
    "中.txt",
    // A key longer than the 64 characters that PostgreSQL's prefix index holds.
    "The.Very.Long.Title.Of.A.Documentary.About.The.Deep.Ocean.And.Its.Creatures.Part.One.mkv",
};

const std::string kLongName = kNames.back();

enum class Mode
{
    Normal,   ///< the client removes every blank before sending
    Powerful, ///< blanks kept: each word keyed, all required
};

struct Case
{
    const char* label;
    std::string stored;
    std::string typed;
    Mode mode;
    bool found;
    std::size_t position = 0; ///< 1-based place in the results; 0: not checked

    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }
};

std::string sent(const Case& c)
{
    if (c.mode == Mode::Powerful) {
        return c.typed;
    }
    std::string text = c.typed;
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

class CatalogueRanking : public testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        s_database = new TestDatabase;
        s_pool = new ConnectionPool(s_database->address());
        const auto connection = s_pool->acquire();
        Catalogue catalogue(*connection);
        std::int64_t n = 0;
        for (const auto& name : kNames) {
            Ed2kLink link;
            link.name = name;
            link.size = 1000 + n++;
            link.hash = "0123456789ABCDEF0123456789ABCDEF";
            ASSERT_EQ(catalogue.add(link), Catalogue::AddOutcome::Added) << name;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pool;
        delete s_database;
    }

    static TestDatabase* s_database;
    static ConnectionPool* s_pool;
};

TestDatabase* CatalogueRanking::s_database = nullptr;
ConnectionPool* CatalogueRanking::s_pool = nullptr;

TEST_P(CatalogueRanking, FindsAndPlaces)
{
    const Case& c = GetParam();
    const auto connection = s_pool->acquire();
    const auto results = Catalogue(*connection).search(sent(c), 200);
    std::size_t position = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].link.name == c.stored) {
            position = i + 1;
        }
    }
    std::string listed;
    for (const auto& r : results) {
        listed += "\n  " + r.link.name;
    }
    EXPECT_EQ(position != 0, c.found) << "sent: " << sent(c) << listed;
    if (c.position != 0) {
        EXPECT_EQ(position, c.position) << "sent: " << sent(c) << listed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueRanking,
    testing::Values(
        // Keys: blanks, punctuation, width, case, traditional characters, format characters.
        Case{"blank_removed_by_client", "Movie.1080p.BluRay.mkv", "1080p BluRay", Mode::Normal,
             true, 1},
        Case{"words_of_powerful_search", "Movie.1080p.BluRay.mkv", "1080p BluRay", Mode::Powerful,
             true, 1},
        Case{"every_word_required", "Movie.1080p.BluRay.mkv", "1080p DVD", Mode::Powerful, false},
        Case{"punctuation_of_keyword", "O'Brien; DROP TABLE x--.avi", "O'Brien; DROP", Mode::Normal,
             true, 1},
        Case{"punctuation_in_powerful", "O'Brien; DROP TABLE x--.avi", "O'Brien; DROP",
             Mode::Powerful, true, 1},
        Case{"full_width_letters", "Movie.1080p.BluRay.mkv", "\uFF22\uFF4C\uFF55\uFF32\uFF41\uFF59",
             Mode::Normal, true, 1},
        Case{"upper_case", "Movie.1080p.BluRay.mkv", "MOVIE.1080P", Mode::Normal, true, 1},
        Case{"simplified_finds_traditional", "銀河英雄傳說.第01集.mkv", "银河英雄传说",
             Mode::Normal, true, 1},
        Case{"traditional_finds_simplified", "银河铁道之夜.mp4", "銀河鐵道", Mode::Normal, true, 1},
        Case{"brackets_of_every_kind", "【星河】《第01集》「高清」(国语)[中字].mp4",
             "星河第01集高清国语中字", Mode::Normal, true, 1},
        Case{"across_brackets", "【星河】《第01集》「高清」(国语)[中字].mp4", "集高", Mode::Normal,
             true},
        Case{"zero_width_and_soft_hyphen", "Zero\u200BWidth\u00ADSoft.txt", "zerowidthsoft",
             Mode::Normal, true, 1},
        Case{"compatibility_forms", "\uFB01le.\u2460.\uFF12\uFF10\uFF11\uFF19.pdf", "file 1 2019",
             Mode::Powerful, true, 1},
        Case{"one_chinese_character", "中.txt", "中", Mode::Normal, true},
        Case{"two_chinese_characters", "银河铁道之夜.mp4", "铁道", Mode::Normal, true, 1},
        Case{"punctuation_only_finds_nothing", "O'Brien; DROP TABLE x--.avi", "'; --", Mode::Normal,
             false},
        Case{"brackets_only_find_nothing", "【星河】《第01集》「高清」(国语)[中字].mp4", "【】",
             Mode::Powerful, false},
        Case{"empty_word_is_no_requirement", "Silent.Night.avi", "silent ...", Mode::Powerful, true,
             1},
        // Ranking for "star": exact keys (shorter first), then keys starting with it, then
        // names with a word starting with it (equal lengths: newer first), then the rest.
        Case{"rank_exact", "Star", "star", Mode::Normal, true, 1},
        Case{"rank_exact_longer_name", "STAR!", "star", Mode::Normal, true, 2},
        Case{"rank_prefix_shorter", "Star.Trek.mkv", "star", Mode::Normal, true, 3},
        Case{"rank_prefix_longer", "Starlight.Express.avi", "star", Mode::Normal, true, 4},
        Case{"rank_word_start", "Dark Star", "star", Mode::Normal, true, 5},
        Case{"rank_word_start_newer", "One.Star.avi", "star", Mode::Normal, true, 6},
        Case{"rank_word_start_older", "The.Star.avi", "star", Mode::Normal, true, 7},
        Case{"rank_word_start_longest", "Dark.Star.Rising.2019.mkv", "star", Mode::Normal, true, 8},
        Case{"rank_rest_shorter", "Lodestar.mp3", "star", Mode::Normal, true, 9},
        Case{"rank_rest_longer", "Rockstar Games Collection.iso", "star", Mode::Normal, true, 10},
        Case{"rank_two_words_exact", "Dark Star", "Dark Star", Mode::Powerful, true, 1},
        Case{"rank_two_words_prefix", "Dark.Star.Rising.2019.mkv", "Dark Star", Mode::Powerful,
             true, 2},
        Case{"rank_joined_exact", "Dark Star", "Dark Star", Mode::Normal, true, 1},
        Case{"rank_word_start_spans_words", "Dark.Star.Rising.2019.mkv", "starrising", Mode::Normal,
             true, 1},
        Case{"long_key_exact", kLongName, kLongName, Mode::Normal, true, 1},
        Case{"long_key_prefix", kLongName,
             "the very long title of a documentary about the deep ocean and its creatures part",
             Mode::Normal, true, 1},
        Case{"long_key_differs_after_64", kLongName,
             "the very long title of a documentary about the deep ocean and its creatures part two",
             Mode::Normal, false},
        Case{"long_keyword_from_a_word_start", kLongName,
             "very long title of a documentary about the deep ocean and its creatures part one",
             Mode::Normal, true, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SearchKeyTest, OneFormForNamesAndKeywords)
{
    EXPECT_EQ(searchKey("Movie.1080p.BluRay.mkv"), "movie1080pbluraymkv");
    EXPECT_EQ(searchKey("\uFF22\uFF4C\uFF55\uFF32\uFF41\uFF59"), "bluray");
    EXPECT_EQ(searchKey("銀河"), searchKey("银河"));
    EXPECT_EQ(searchKey("a\u3000b\u00A0c\td"), "abcd");
    EXPECT_EQ(searchKey("1+1=2 $5"), "1+1=2$5"); // symbols stay
    EXPECT_EQ(searchKey("【】《》「」()[]{}"), "");
    EXPECT_EQ(searchKey(std::string("a\xFF"
                                    "b")),
              "a\uFFFDb");
    EXPECT_EQ(searchKeyWords("Dark.Star (2019)"),
              (std::vector<std::string>{"dark", "star", "2019"}));
    EXPECT_EQ(keywordKeys("Dark  Star ... STAR"), (std::vector<std::string>{"dark", "star"}));
    EXPECT_TRUE(keywordKeys(" ; -- ").empty());
}

TEST(CatalogueTermsTest, StoredWordsGiveTheKeyAndItsWordStarts)
{
    const KeyedName name = KeyedName::fromWords({"dark", "star", "2019"});
    EXPECT_EQ(name.key, "darkstar2019");
    EXPECT_EQ(name.wordStarts, (std::vector<std::size_t>{0, 4, 8}));
    const KeyedName back = KeyedName::fromStored(name.stored());
    EXPECT_EQ(back.key, name.key);
    EXPECT_EQ(back.wordStarts, name.wordStarts);
    EXPECT_EQ(orderKey(12, 7) < orderKey(12, 3), true); // newer first among equals
    EXPECT_EQ(orderKey(11, 3) < orderKey(12, 7), true); // shorter first
    EXPECT_EQ(idOfOrderKey(orderKey(12, 7)), 7);
}

TEST(CatalogueTermsTest, ARepeatingKeywordAsksForDifferentPieces)
{
    // Three times the same common piece would make every name with it a candidate.
    for (const MatchRank rank : {MatchRank::Contains, MatchRank::WordStart}) {
        const auto terms = rankTerms(rank, {"mp4mp4mp4"});
        EXPECT_EQ(terms.size(), rank == MatchRank::Contains ? 3u : 4u) << terms.size();
    }
    EXPECT_EQ(rankTerms(MatchRank::Contains, {"aaaaaa"}).size(), 1u); // only one piece there
}

// --- Bounds of one search ---------------------------------------------------------------

/// 1,200 names with every piece of "abcde" but not "abcde" itself (candidates that the
/// check turns down), and three that hold it, oldest and longest, so read last.
class CatalogueBoundsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_database = new TestDatabase;
        s_pool = new ConnectionPool(s_database->address());
        const auto connection = s_pool->acquire();
        Catalogue catalogue(*connection);
        std::vector<Ed2kLink> links;
        const auto link = [&](std::string name) {
            Ed2kLink l;
            l.name = std::move(name);
            l.size = 1000 + static_cast<std::int64_t>(links.size());
            l.hash = "0123456789ABCDEF0123456789ABCDEF";
            links.push_back(l);
        };
        for (int i = 0; i < 3; ++i) {
            link("Abcde.The.Real.One.With.A.Long.Name." + std::to_string(i) + ".avi");
        }
        for (int i = 0; i < kDecoys; ++i) {
            link("Abcd.Xcde." + std::to_string(i) + ".avi");
        }
        Transaction transaction(*connection);
        ASSERT_EQ(catalogue.addBatch(links), static_cast<std::int64_t>(links.size()));
        transaction.commit();
    }
    static void TearDownTestSuite()
    {
        delete s_pool;
        delete s_database;
    }

    static constexpr int kDecoys = 1200;
    static TestDatabase* s_database;
    static ConnectionPool* s_pool;
};

TestDatabase* CatalogueBoundsTest::s_database = nullptr;
ConnectionPool* CatalogueBoundsTest::s_pool = nullptr;

struct BoundsCase
{
    const char* label;
    const char* keywords;
    std::size_t limit;
    SearchBounds bounds;
    bool postgresOnly; ///< posting blocks are read on PostgreSQL only
    std::size_t found;
    bool cutShort;
};

TEST_F(CatalogueBoundsTest, ASearchStopsAtItsBoundsAndSaysSo)
{
    const BoundsCase cases[] = {
        // Every decoy is a candidate for "abcde": a bound well below them stops the search
        // before it reaches the three that match.
        {"candidates_bound", "abcde", 200, {100, 100'000}, false, 0, true},
        {"candidates_enough", "abcde", 200, {100'000, 100'000}, false, 3, false},
        // The default bound (2,000) passes the decoys once, finding the three that start
        // with "abcde", and stops while reading them again for the later ranks: what was
        // found before stays, in its order.
        {"default_bounds", "abcde", 200, {}, false, 3, true},
        // The limit reached first is no cut.
        {"limit_before_bound", "abcd", 10, {100, 100'000}, false, 10, false},
        {"nothing_to_read", "zzzzz", 200, {1, 1}, false, 0, false},
        // Each term of "abcde" has five blocks of keys; two may be read in all.
        {"blocks_bound", "abcde", 200, {100'000, 2}, true, 0, true},
        {"blocks_enough", "abcde", 200, {100'000, 1000}, true, 3, false},
    };
    const auto connection = s_pool->acquire();
    const Catalogue catalogue(*connection);
    for (const BoundsCase& c : cases) {
        if (c.postgresOnly && !TestDatabase::onPostgres()) {
            continue;
        }
        const SearchOutcome outcome = catalogue.searchWithin(c.keywords, c.limit, c.bounds);
        EXPECT_EQ(outcome.resources.size(), c.found) << c.label;
        EXPECT_EQ(outcome.cutShort, c.cutShort) << c.label;
        if (!c.cutShort) {
            // Within its bounds a search finds what the unbounded one does, in its order.
            std::vector<std::int64_t> bounded, plain;
            for (const auto& r : outcome.resources) {
                bounded.push_back(r.id);
            }
            for (const auto& r : catalogue.search(c.keywords, c.limit)) {
                plain.push_back(r.id);
            }
            EXPECT_EQ(bounded, plain) << c.label;
        }
    }
}

/// The layout of the first version: names indexed by a trigram index kept by triggers,
/// no search keys.
constexpr const char* kFirstVersionSchema = R"sql(
CREATE TABLE resource(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    size INTEGER NOT NULL CHECK(size > 0),
    hash TEXT NOT NULL CHECK(length(hash) = 32),
    added_at INTEGER NOT NULL,
    UNIQUE(hash, size)
);
CREATE VIRTUAL TABLE resource_fts USING fts5(
    name, content='resource', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER resource_fts_insert AFTER INSERT ON resource BEGIN
    INSERT INTO resource_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TABLE account(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE usage_report(
    id INTEGER PRIMARY KEY,
    reported_at INTEGER NOT NULL,
    address TEXT NOT NULL,
    app_name TEXT NOT NULL,
    report_type TEXT NOT NULL
);
PRAGMA user_version = 1;
)sql";

TEST(CatalogueMigrationTest, FirstVersionDatabaseIsKeyedInResumableBatches)
{
    if (TestDatabase::onPostgres()) {
        GTEST_SKIP() << "the first version stored its data in SQLite only";
    }
    TempFolder folder;
    const std::string path = folder.file("old.db");
    {
        SqliteConnection old(path);
        old.exec(kFirstVersionSchema);
        Transaction transaction(old);
        for (int i = 1; i <= 25; ++i) {
            auto insert = old.prepare("INSERT INTO resource(name, size, hash, added_at) "
                                      "VALUES (?1, ?2, '0123456789ABCDEF0123456789ABCDEF', 1)");
            insert.bindAll("銀河.Part " + std::to_string(i) + ".mkv", std::int64_t{i});
            insert.run();
        }
        old.exec("INSERT INTO account(name, password_hash, created_at) VALUES ('alice', 'x', 1)");
        transaction.commit();
    }
    {
        // The first start is interrupted after two batches.
        ConnectionPool pool(path);
        const auto connection = pool.acquire();
        Catalogue catalogue(*connection);
        EXPECT_TRUE(catalogue.search("银河", 100).empty()); // not keyed yet
        EXPECT_THROW(catalogue.completeKeys(interruptAtBatch(2), 10), std::runtime_error);
        EXPECT_EQ(catalogue.search("银河", 100).size(), 20u);
    }
    ConnectionPool pool(path);
    const auto connection = pool.acquire();
    Catalogue catalogue(*connection);
    std::vector<std::int64_t> seen;
    EXPECT_EQ(catalogue.completeKeys([&](std::int64_t done, std::int64_t total) {
        seen.push_back(done);
        EXPECT_EQ(total, 5);
    }),
              5);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(catalogue.size(), 25);
    const auto found = catalogue.search("银河 part", 100);
    ASSERT_EQ(found.size(), 25u);
    EXPECT_EQ(found.front().link.name, "銀河.Part 9.mkv"); // shortest, newest
    EXPECT_EQ(catalogue.search("part 25", 100).front().link.size, 25);
    EXPECT_EQ(catalogue.completeKeys({}), 0);
    auto accounts = connection->prepare("SELECT count(*) FROM account");
    accounts.step();
    EXPECT_EQ(accounts.columnInt(0), 1);
    auto version = connection->prepare("PRAGMA user_version");
    version.step();
    EXPECT_EQ(version.columnInt(0), 2);
}

} // namespace
