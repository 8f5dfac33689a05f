// SPDX-License-Identifier: GPL-3.0-or-later
// Storage of zorvane-server: ed2k link validation, import, catalogue search and accounts,
// on real SQLite files.

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/domain/CatalogueTerms.h"
#include "server/domain/Ed2kLink.h"
#include "server/domain/Importer.h"
#include "server/domain/SearchKey.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/OrderKey.h"
#include "server/storage/PostingBlocks.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// Thirty-two upper-case hex digits, the hash shape the parser accepts; most tests reuse it and
// tell resources apart by size, since hash and size together identify a resource.
const std::string kHash = "0123456789ABCDEF0123456789ABCDEF";

std::string link(const std::string& name, const std::string& size = "1000",
                 const std::string& hash = kHash)
{
    return "ed2k://|file|" + name + "|" + size + "|" + hash + "|/";
}

// One row of the parse table: valid says whether the parser must give a link with an empty error,
// or no link with a non-empty error.
struct LinkCase
{
    // Also becomes the test instance's name through the generator below, so each label must be
    // unique and use only letters, digits and underscores.
    const char* label;
    std::string text;
    bool valid;

    /// Test output names the case by its label.
    friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.label; }
};

class Ed2kLinkParse : public testing::TestWithParam<LinkCase>
{};

// Both halves of the result are checked, so the parser must never return a link together with an
// error, nor neither.
TEST_P(Ed2kLinkParse, AcceptsOnlyWellFormedLinks)
{
    const auto result = parseEd2kLink(GetParam().text);
    EXPECT_EQ(result.link.has_value(), GetParam().valid) << GetParam().text;
    EXPECT_EQ(result.error.empty(), GetParam().valid) << result.error;
}

// Extra fields after the hash are accepted, while a zero, signed, empty or overflowing size is
// rejected. Percent escapes are checked after decoding, so an escaped bar, nul or invalid byte is
// refused just as the raw character would be, while an escaped blank is fine.
INSTANTIATE_TEST_SUITE_P(
    Table, Ed2kLinkParse,
    testing::Values(LinkCase{"plain", link("a.avi"), true},
                    LinkCase{"chinese_name", link("星河的归途.mkv"), true},
                    LinkCase{"lower_case_hash",
                             link("a.avi", "5", "0123456789abcdef0123456789abcdef"), true},
                    LinkCase{"extra_fields", "ed2k://|file|a.avi|5|" + kHash + "|h=ABCDEF|/", true},
                    LinkCase{"ampersand_and_quote", link("Tom & Jerry's.avi"), true},
                    LinkCase{"other_kind", "ed2k://|server|1.2.3.4|4661|/", false},
                    LinkCase{"no_end", "ed2k://|file|a.avi|5|" + kHash + "|", false},
                    LinkCase{"missing_hash", "ed2k://|file|a.avi|5|/", false},
                    LinkCase{"size_letters", link("a.avi", "12a"), false},
                    LinkCase{"size_negative", link("a.avi", "-5"), false},
                    LinkCase{"size_plus", link("a.avi", "+5"), false},
                    LinkCase{"size_zero", link("a.avi", "0"), false},
                    LinkCase{"size_overflow", link("a.avi", "99999999999999999999"), false},
                    LinkCase{"size_empty", link("a.avi", ""), false},
                    LinkCase{"hash_short", link("a.avi", "5", kHash.substr(1)), false},
                    LinkCase{"hash_not_hex", link("a.avi", "5", "G" + kHash.substr(1)), false},
                    LinkCase{"name_empty", link(""), false},
                    LinkCase{"name_blank", link("   "), false},
                    LinkCase{"name_less_than", link("<script>.avi"), false},
                    LinkCase{"name_double_quote", link("a\"b.avi"), false},
                    LinkCase{"name_greater_than", link("a>b.avi"), false},
                    LinkCase{"name_control", link("a\tb.avi"), false},
                    LinkCase{"name_not_utf8", link("a\xFF.avi"), false},
                    LinkCase{"name_too_long", link(std::string(1025, 'x')), false},
                    LinkCase{"upper_case_scheme", "ED2K://|FILE|a.avi|5|" + kHash + "|/", true},
                    LinkCase{"mixed_case_scheme", "Ed2k://|File|a.avi|5|" + kHash + "|/", true},
                    LinkCase{"name_right_to_left_override", link("gpj\xE2\x80\xAE.exe"), false},
                    LinkCase{"name_left_to_right_mark", link("a\xE2\x80\x8E.avi"), false},
                    LinkCase{"name_isolate", link("a\xE2\x81\xA6.avi"), false},
                    LinkCase{"name_arabic_letter_mark", link("a\xD8\x9C.avi"), false},
                    LinkCase{"name_c1_control", link("a\xC2\x85.avi"), false},
                    LinkCase{"name_escaped_override", link("gpj%E2%80%AE.exe"), false},
                    LinkCase{"name_escaped_nul", link("a%00b.avi"), false},
                    LinkCase{"name_escaped_bar", link("a%7Cb.avi"), false},
                    LinkCase{"name_escaped_not_utf8", link("a%FF.avi"), false},
                    LinkCase{"name_escaped_blank", link("Silent%20River.avi"), true}),
    [](const auto& info) { return std::string(info.param.label); });

// Escapes are decoded once and only when a percent sign is followed by two hex digits:
// "a%252F.avi" decodes "%25" to "%" and stops at "a%2F.avi", while "100%" and "a%2" stay as
// written.
TEST(Ed2kLinkTest, EscapesInNamesAreDecodedSoTheirWordsCanBeFound)
{
    const struct
    {
        const char* written;
        const char* stored;
    } cases[] = {
        {"Silent%20River%2Emkv", "Silent River.mkv"},
        {"%E6%98%9F%E6%B2%B3.avi", "星河.avi"},
        {"100%.avi", "100%.avi"},   // not an escape
        {"a%2.avi", "a%2.avi"},     // nor this
        {"a%252F.avi", "a%2F.avi"}, // decoded once
    };
    for (const auto& c : cases) {
        const auto parsed = parseEd2kLink(link(c.written));
        ASSERT_TRUE(parsed.link) << c.written << ": " << parsed.error;
        EXPECT_EQ(parsed.link->name, c.stored);
    }
    // Lower-case hash with an upper-case scheme and kind: the link is accepted and written back
    // with the lower-case scheme and kind that toString produces.
    const auto upper = parseEd2kLink("ED2K://|FILE|a.avi|5|" + std::string(32, 'a') + "|/");
    ASSERT_TRUE(upper.link);
    // rfind with position 0 returning 0 is a starts-with test.
    EXPECT_EQ(upper.link->toString().rfind("ed2k://|file|a.avi|", 0), 0u);
    // The rejection reason must name the fault, so the message is checked, not just its presence.
    EXPECT_NE(parseEd2kLink(link("gpj\xE2\x80\xAE.exe")).error.find("bidirectional"),
              std::string::npos);
}

// Size is kept as a number, the hash is upper-cased on parse, and toString rebuilds the link text
// from these stored parts.
TEST(Ed2kLinkTest, HashIsStoredInUpperCaseAndWrittenBackInLinkForm)
{
    const auto result =
        parseEd2kLink(link("星河.mkv", "734003200", "abcdef0123456789abcdef0123456789"));
    ASSERT_TRUE(result.link);
    EXPECT_EQ(result.link->name, "星河.mkv");
    EXPECT_EQ(result.link->size, 734003200);
    EXPECT_EQ(result.link->hash, "ABCDEF0123456789ABCDEF0123456789");
    EXPECT_EQ(result.link->toString(),
              "ed2k://|file|星河.mkv|734003200|ABCDEF0123456789ABCDEF0123456789|/");
}

// Each test gets a fresh database and a pool opened on its address.
class StorageTest : public testing::Test
{
protected:
    TestDatabase m_database;
    // Declared after m_database because members are built in declaration order: the pool needs the
    // database's address, and it is destroyed before the database goes away.
    ConnectionPool m_pool{m_database.address()};
};

TEST_F(StorageTest, ImportSkipsCommentsReportsBadLinesByNumberAndIsIdempotent)
{
    // Leading bytes before the comment marker, CRLF line ends, a blank line, surrounding blanks
    // and a missing final line end are all exercised in one input.
    const std::string text = "\xEF\xBB\xBF# demo data\r\n"                      // 1
                             "\r\n"                                             // 2
                             + link("one.avi", "100") + "\r\n"                  // 3
                             + "not a link\n"                                   // 4
                             + "   " + link("two.avi", "200") + "  \n"          // 5
                             + link("bad.avi", "x") + "\n"                      // 6
                             + link("one again, same hash and size.avi", "100") // 7
                             + "\n" + link("three.avi", "300");                 // 8, no line end
    std::istringstream first(text);
    const auto connection = m_pool.acquire();
    const ImportReport report = importLinks(first, *connection);
    EXPECT_EQ(report.added, 3);
    EXPECT_EQ(report.alreadyPresent, 1);
    ASSERT_EQ(report.invalid.size(), 2u);
    EXPECT_EQ(report.invalid[0].line, 4);
    EXPECT_EQ(report.invalid[1].line, 6);
    EXPECT_FALSE(report.invalid[1].reason.empty());

    std::istringstream second(text);
    const ImportReport again = importLinks(second, *connection);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.alreadyPresent, 4);
    EXPECT_EQ(Catalogue(*connection).size(), 3);
}

// Invalid lines are all counted in invalidCount, but only the first kReportedProblems go into the
// list.
TEST_F(StorageTest, ImportReportsTheFirstHundredProblemsAndPassesOverHugeLines)
{
    // 250 invalid lines, a line of 1 MiB, one just within the limit and one just past it,
    // with links between them; the last line is huge and has no end.
    std::string text;
    for (int i = 0; i < 250; ++i) {
        text += "x\n";
    }
    text += link("after.avi", "1") + "\n";                                // 251
    text += std::string(1024 * 1024, 'y') + "\n";                         // 252
    // A valid link made too long by padding is refused for its length alone, before any parsing.
    text += link("next.avi", "2") + std::string(70 * 1024, ' ') + "\n";   // 253, too long
    text += link("padded.avi", "3") + std::string(60 * 1024, ' ') + "\n"; // 254, within
    text += std::string(3 * 1024 * 1024, 'z');                            // 255, no end
    std::istringstream input(text);
    const auto connection = m_pool.acquire();
    const ImportReport report = importLinks(input, *connection);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.added, 2);
    EXPECT_EQ(report.invalidCount, 253);
    ASSERT_EQ(report.invalid.size(), ImportReport::kReportedProblems);
    EXPECT_EQ(report.invalid.front().line, 1);
    EXPECT_EQ(report.invalid.back().line, 100);
    // The long lines, past the reported hundred, are still counted and passed over.
    std::istringstream longOnes(text.substr(250 * 2));
    const ImportReport again = importLinks(longOnes, *connection);
    ASSERT_EQ(again.invalid.size(), 3u);
    for (const auto& problem : again.invalid) {
        EXPECT_NE(problem.reason.find("longer than 65536 bytes"), std::string::npos)
            << problem.line << ": " << problem.reason;
    }
    EXPECT_EQ(again.invalid[0].line, 2);
    EXPECT_EQ(again.invalid[1].line, 3);
    EXPECT_EQ(again.invalid[2].line, 5);
    // The two links imported in the first run are found again, the padded one despite its 60 KiB
    // of trailing blanks.
    EXPECT_EQ(again.alreadyPresent, 2);
}

TEST_F(StorageTest, ImportCountsExactlyAcrossBatches)
{
    // 12,000 distinct links over twelve batches of 1000, with repeats inside one batch,
    // repeats of an earlier batch, and invalid lines between them.
    std::string text;
    std::vector<std::int64_t> invalidLines;
    std::int64_t line = 0;
    std::int64_t links = 0;
    const auto add = [&](const std::string& entry) {
        text += entry + "\n";
        ++line;
    };
    // The hash is i in 32-digit zero-padded upper-case hex and the size 1000 + i, so each i names
    // one distinct resource: i = 255 gives a hash ending in "FF" with size 1255.
    const auto addLink = [&](int i) {
        char hash[33];
        std::snprintf(hash, sizeof hash, "%032X", i);
        add(link("Link." + std::to_string(i) + ".avi", std::to_string(1000 + i), hash));
        ++links;
    };
    for (int i = 0; i < 12'000; ++i) {
        addLink(i);
        // Every thousandth link is followed by a broken line, whose number is recorded for
        // comparison, and a comment line that must be skipped without a report.
        if (i % 1000 == 0) {
            add("ed2k://|file|broken|");
            invalidLines.push_back(line);
            add("# comment");
        }
        // i = 7, 507, ..., 11507: 24 links repeated right away.
        if (i % 500 == 7) {
            addLink(i); // the same link again, in the same batch
        }
        // i = 10000, 10010, ..., 11990: 200 repeats of links imported long before.
        if (i >= 10'000 && i % 10 == 0) {
            addLink(i - 10'000); // a link of the first batch
        }
    }
    std::istringstream first(text);
    const auto connection = m_pool.acquire();
    const ImportReport report = importLinks(first, *connection);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.added, 12'000);
    // links is 12000 + 24 + 200 = 12224, so 224 lines must count as already present.
    EXPECT_EQ(report.alreadyPresent, links - 12'000);
    std::vector<std::int64_t> reported;
    for (const auto& problem : report.invalid) {
        reported.push_back(problem.line);
    }
    // The 12 broken lines fit within the reported hundred, so all must come back in order, with
    // line numbers that stay right across batch borders.
    EXPECT_EQ(reported, invalidLines);
    EXPECT_EQ(Catalogue(*connection).size(), 12'000);

    std::istringstream second(text);
    const ImportReport again = importLinks(second, *connection);
    EXPECT_EQ(again.added, 0);
    // On the second run every one of the 12224 link lines is already present.
    EXPECT_EQ(again.alreadyPresent, links);
    EXPECT_EQ(Catalogue(*connection).size(), 12'000);
}

// a.avi with size 2 is a new resource, yet b.avi with the same hash and size matches it and is
// refused whatever its name.
TEST_F(StorageTest, SameHashWithAnotherSizeIsAnotherResource)
{
    const auto connection = m_pool.acquire();
    Catalogue catalogue(*connection);
    EXPECT_EQ(catalogue.add(*parseEd2kLink(link("a.avi", "1")).link), Catalogue::AddOutcome::Added);
    EXPECT_EQ(catalogue.add(*parseEd2kLink(link("a.avi", "2")).link), Catalogue::AddOutcome::Added);
    EXPECT_EQ(catalogue.add(*parseEd2kLink(link("b.avi", "2")).link),
              Catalogue::AddOutcome::AlreadyPresent);
    EXPECT_EQ(catalogue.size(), 2);
}

TEST_F(StorageTest, BatchAddsKeysAndSkipsPresentLinks)
{
    const auto connection = m_pool.acquire();
    Catalogue catalogue(*connection);
    ASSERT_EQ(catalogue.add(*parseEd2kLink(link("first.avi", "1")).link),
              Catalogue::AddOutcome::Added);
    std::vector<Ed2kLink> batch;
    for (const char* name : {"a \"quoted\" {brace}, comma\\.avi", "銀河.mkv", "first again.avi"}) {
        Ed2kLink entry;
        entry.name = name;
        // Sizes run 2, 3 and then 1, so the third entry shares hash and size with first.avi and
        // only two of the three are added.
        entry.size = batch.size() == 2 ? 1 : static_cast<std::int64_t>(batch.size()) + 2;
        entry.hash = kHash;
        batch.push_back(entry);
    }
    EXPECT_EQ(catalogue.addBatch(batch), 2); // the third has the first's hash and size
    EXPECT_EQ(catalogue.size(), 3);
    // The query's first character differs in form from the stored name's, yet it still finds the
    // name, so search keys treat the two forms alike.
    const auto found = catalogue.search("银河", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().link.name, "銀河.mkv");
    // Quotes, braces, commas and backslashes in the name act as word breaks for search.
    const auto quoted = catalogue.search("quoted brace comma", 10);
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted.front().link.name, batch.front().name);
}

/// A small catalogue with names chosen for the search rules.
class CatalogueSearch : public StorageTest
{
protected:
    // Ids 1 to 10 follow the order of this list in the fresh database; the expected ids in the
    // tests below rely on that.
    void SetUp() override
    {
        const std::vector<std::string> names = {
            "Silent.River.2019.1080p.BluRay.x264.mkv",       // 1
            "[星河的归途][2020][1080p][国语中字].mp4",       // 2
            "星河第01集.高清.mp4",                           // 3
            "The Ocean Band - Dream Star (1999) [FLAC].zip", // 4
            "《风雪之城》王明著.pdf",                        // 5
            "river-song.mp3",                                // 6
            "SILENT night.avi",                              // 7
            "中.txt",                                        // 8
            "Progress_100%.txt",                             // 9
            "Tom & Jerry's 'best'.avi",                      // 10
        };
        const auto connection = m_pool.acquire();
        Catalogue catalogue(*connection);
        int n = 0;
        for (const auto& name : names) {
            Ed2kLink entry;
            entry.name = name;
            // All ten share kHash, so distinct sizes are what keep them separate resources.
            entry.size = 1000 + n;
            entry.hash = kHash;
            ++n;
            ASSERT_EQ(catalogue.add(entry), Catalogue::AddOutcome::Added);
        }
    }

    // Each call borrows its own connection from the pool and keeps the order search returns.
    std::vector<std::int64_t> ids(const std::string& keywords, std::size_t limit = 200)
    {
        const auto connection = m_pool.acquire();
        std::vector<std::int64_t> found;
        for (const auto& resource : Catalogue(*connection).search(keywords, limit)) {
            found.push_back(resource.id);
        }
        return found;
    }

    // Order is dropped here, so the table compares only which resources were found.
    std::set<std::int64_t> idSet(const std::string& keywords)
    {
        const auto found = ids(keywords);
        return {found.begin(), found.end()};
    }
};

struct SearchCase
{
    const char* label;
    std::string keywords;
    std::set<std::int64_t> expected;

    /// Test output names the case by its label.
    friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.label; }
};

class CatalogueSearchTable : public CatalogueSearch, public testing::WithParamInterface<SearchCase>
{};

TEST_P(CatalogueSearchTable, FindsNamesContainingEveryWord)
{
    EXPECT_EQ(idSet(GetParam().keywords), GetParam().expected) << GetParam().keywords;
}

// Keywords are matched as plain words and never as query or SQL syntax: "NEAR(river AND silent)"
// finds nothing because no name holds the words near or and, and a lone percent or underscore
// gives no search key at all.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueSearchTable,
    testing::Values(SearchCase{"ascii_word", "river", {1, 6}},
                    SearchCase{"ignores_ascii_case", "RIVER", {1, 6}},
                    SearchCase{"two_chinese_characters", "星河", {2, 3}},
                    SearchCase{"one_chinese_character", "中", {2, 8}},
                    SearchCase{"long_chinese_phrase", "星河的归途", {2}},
                    SearchCase{"chinese_in_the_middle", "风雪之城", {5}},
                    SearchCase{"all_words_must_match", "silent river", {1}},
                    SearchCase{"long_and_short_words", "mp4 星河", {2, 3}},
                    SearchCase{"no_match", "nothing-here", {}},
                    SearchCase{"full_width_blank_separates", "silent\xE3\x80\x80river", {1}},
                    SearchCase{"percent_alone_has_no_key", "%", {}},
                    SearchCase{"underscore_alone_has_no_key", "_", {}},
                    SearchCase{"percent_in_long_word", "100%", {9}},
                    SearchCase{"quote_and_ampersand", "y's", {10}},
                    SearchCase{"sql_injection", "' OR 1=1 --", {}},
                    SearchCase{"double_quote_is_punctuation", "\"river", {1, 6}},
                    SearchCase{"query_operators_are_punctuation", "river*", {1, 6}},
                    SearchCase{"query_keywords", "NEAR(river AND silent)", {}},
                    SearchCase{"blank_only", "   ", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// For "river", resource 6 (14 characters) comes before resource 1; for the other query, resource 3
// comes before the longer resource 2.
TEST_F(CatalogueSearch, ShorterNamesComeFirst)
{
    EXPECT_EQ(ids("river").front(), 6);
    EXPECT_EQ(ids("星河").front(), 3);
}

TEST_F(CatalogueSearch, LimitCapsTheResults)
{
    EXPECT_EQ(ids("mp", 1).size(), 1u);
    EXPECT_EQ(ids("1080p", 1).size(), 1u);
    // A limit of zero yields nothing rather than meaning no limit.
    EXPECT_TRUE(ids("river", 0).empty());
}

// Asking for more than the catalogue holds gives all ten resources once each, never repeats.
TEST_F(CatalogueSearch, RandomPicksDistinctResources)
{
    const auto connection = m_pool.acquire();
    const Catalogue catalogue(*connection);
    const auto some = catalogue.random(4);
    std::set<std::int64_t> distinct;
    for (const auto& resource : some) {
        distinct.insert(resource.id);
    }
    EXPECT_EQ(some.size(), 4u);
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(catalogue.random(50).size(), 10u);
}

TEST_F(CatalogueSearch, RandomGivesTheWholeCatalogueWhenItIsSmallOrBunched)
{
    const auto connection = m_pool.acquire();
    const Catalogue catalogue(*connection);
    const auto idsOf = [](const std::vector<Resource>& resources) {
        std::set<std::int64_t> distinct;
        for (const auto& resource : resources) {
            distinct.insert(resource.id);
        }
        return distinct;
    };
    const std::set<std::int64_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000000000};
    // Nearly every draw between the lowest and highest id lands in the gap and rounds up
    // to the last resource: the draws alone would find one or two of the ten.
    connection->exec("UPDATE resource SET id = 1000000000 WHERE id = 10");
    // Repeated because draws are random: a single round could pass by chance.
    for (int round = 0; round < 20; ++round) {
        const auto every = catalogue.random(20);
        EXPECT_EQ(every.size(), 10u);
        EXPECT_EQ(idsOf(every), all);
        const auto some = catalogue.random(4);
        EXPECT_EQ(some.size(), 4u);
        EXPECT_EQ(idsOf(some).size(), 4u);
    }
}

TEST_F(StorageTest, RandomOfAnEmptyCatalogueIsEmpty)
{
    const auto connection = m_pool.acquire();
    EXPECT_TRUE(Catalogue(*connection).random(20).empty());
}

// A missing id, or a negative one, gives an empty result rather than an error.
TEST_F(CatalogueSearch, FindReadsOneResourceByNumber)
{
    const auto connection = m_pool.acquire();
    const Catalogue catalogue(*connection);
    const auto found = catalogue.find(6);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->link.name, "river-song.mp3");
    EXPECT_EQ(found->link.size, 1005);
    EXPECT_FALSE(catalogue.find(999));
    EXPECT_FALSE(catalogue.find(-1));
}

// Names compare without regard to case on add and verify, while passwords compare exactly, and an
// empty password never verifies.
TEST_F(StorageTest, AccountsKeepOnlyAHashAndCheckPasswords)
{
    const auto connection = m_pool.acquire();
    Accounts accounts(*connection);
    EXPECT_EQ(accounts.add("alice", "correct horse"), Accounts::AddOutcome::Added);
    EXPECT_EQ(accounts.add("ALICE", "another one"), Accounts::AddOutcome::NameTaken);
    EXPECT_TRUE(accounts.verify("alice", "correct horse"));
    EXPECT_TRUE(accounts.verify("Alice", "correct horse"));
    EXPECT_FALSE(accounts.verify("alice", "correct horsE"));
    EXPECT_FALSE(accounts.verify("alice", ""));
    EXPECT_FALSE(accounts.verify("bob", "correct horse"));

    // Reads the raw column to check that only an argon2id-encoded hash is stored, not the password
    // itself.
    auto stored = connection->prepare("SELECT password_hash FROM account");
    ASSERT_TRUE(stored.step());
    const std::string hash = stored.columnText(0);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
}

// Every lookup by name ignores case, while list returns each name as it was first written.
TEST_F(StorageTest, AccountsAreChangedDeletedAndListedWithoutRegardToCase)
{
    const auto connection = m_pool.acquire();
    Accounts accounts(*connection);
    ASSERT_EQ(accounts.add("Alice", "first pass"), Accounts::AddOutcome::Added);
    ASSERT_EQ(accounts.add("bob", "bob's pass"), Accounts::AddOutcome::Added);

    EXPECT_TRUE(accounts.changePassword("ALICE", "second pass"));
    EXPECT_FALSE(accounts.verify("alice", "first pass"));
    EXPECT_TRUE(accounts.verify("alice", "second pass"));
    EXPECT_FALSE(accounts.changePassword("carol", "any pass"));

    accounts.recordLogin("aLiCe", 1'700'000'000);
    const auto listed = accounts.list();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].name, "Alice"); // as stored, oldest first
    EXPECT_EQ(listed[0].lastLoginAt, 1'700'000'000);
    EXPECT_EQ(listed[1].name, "bob");
    // lastLoginAt stays empty until recordLogin is called for that account.
    EXPECT_FALSE(listed[1].lastLoginAt);

    EXPECT_TRUE(accounts.remove("BOB"));
    // A second removal of the same account reports false.
    EXPECT_FALSE(accounts.remove("bob"));
    EXPECT_FALSE(accounts.exists("bob"));
    EXPECT_TRUE(accounts.exists("alice"));
    EXPECT_EQ(accounts.count(), 1);
}

// The raw connection is closed by the end of the inner scope; then opening the pool and using
// Accounts on this older table must let them read and record last logins while keeping created_at.
TEST(StorageMigrationTest, AccountsOfAnEarlierVersionGainTheirLastLogin)
{
    // The account table as servers made it before logins were noted.
    const TestDatabase database;
    {
        const auto connection = openConnection(database.address());
        // The older table is written in whichever SQL dialect the test database uses.
        connection->exec(connection->dialect() == Dialect::Postgres
                             ? "CREATE TABLE account(id BIGINT GENERATED BY DEFAULT AS IDENTITY "
                               "PRIMARY KEY, name TEXT NOT NULL, password_hash TEXT NOT NULL, "
                               "created_at BIGINT NOT NULL)"
                             : "CREATE TABLE account(id INTEGER PRIMARY KEY, name TEXT NOT NULL "
                               "UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL, "
                               "created_at INTEGER NOT NULL)");
        connection->exec("INSERT INTO account(name, password_hash, created_at) "
                         "VALUES ('old', 'x', 1600000000)");
    }
    ConnectionPool pool(database.address());
    const auto connection = pool.acquire();
    Accounts accounts(*connection);
    ASSERT_EQ(accounts.list().size(), 1U);
    EXPECT_FALSE(accounts.list()[0].lastLoginAt);
    accounts.recordLogin("OLD", 1'700'000'000);
    EXPECT_EQ(accounts.list()[0].lastLoginAt, 1'700'000'000);
    EXPECT_EQ(accounts.list()[0].createdAt, 1'600'000'000);
}

/// Index entries of `term` for the resource ids given: how many of them the index holds.
int indexedAmong(Connection& connection, const std::string& term,
                 const std::vector<std::int64_t>& orderKeys)
{
    int held = 0;
    // The Postgres path decodes each posting block of the term into keys and counts every
    // occurrence of each wanted key, so duplicates would show as counts above one.
    if (connection.dialect() == Dialect::Postgres) {
        auto blocks = connection.prepare("SELECT first_key, encode(keys, 'hex') FROM search_block "
                                         "WHERE term = ?1");
        blocks.bind(1, term);
        std::vector<std::int64_t> keys;
        while (blocks.step()) {
            // Keys are kept in hex by the query and decoded from the block's first key, appending
            // to keys block after block.
            decodePostings(blocks.columnInt(0), blocks.columnText(1), keys);
        }
        for (const std::int64_t key : orderKeys) {
            held += static_cast<int>(std::count(keys.begin(), keys.end(), key));
        }
        return held;
    }
    auto rows =
        connection.prepare("SELECT rowid FROM resource_index WHERE resource_index MATCH ?1");
    // Double quotes make the full-text engine treat the term as one phrase instead of parsing it
    // as query syntax.
    rows.bind(1, "\"" + term + "\"");
    while (rows.step()) {
        held += static_cast<int>(std::count(orderKeys.begin(), orderKeys.end(), rows.columnInt(0)));
    }
    return held;
}

TEST_F(StorageTest, RemovedLinksLeaveTheCatalogueAndItsIndex)
{
    const auto connection = m_pool.acquire();
    // Hashes differ only in their last digit, and sizes differ, so the three are distinct
    // resources.
    std::istringstream links(
        link("Blue Lagoon 1980.avi", "1000", std::string(31, 'A') + "1") + "\n" +
        link("Blue Lagoon 1991.avi", "2000", std::string(31, 'A') + "2") + "\n" +
        link("Green Valley.avi", "3000", std::string(31, 'A') + "3") + "\n");
    ASSERT_EQ(importLinks(links, *connection).added, 3);
    Catalogue catalogue(*connection);
    const auto before = catalogue.search("lagoon", 10);
    ASSERT_EQ(before.size(), 2U);
    const auto removedOne = *std::find_if(before.begin(), before.end(), [](const Resource& r) {
        return r.link.name == "Blue Lagoon 1980.avi";
    });
    // The key the index stores for a resource; 20 matches the length of the name in the trailing
    // comment.
    const std::int64_t key = orderKey(20, removedOne.id); // "Blue Lagoon 1980.avi"
    // The terms are built the same way the index builds them, and each must hold this resource's
    // key exactly once before the removal.
    const auto terms = indexTermList(KeyedName::fromWords(searchKeyWords("Blue Lagoon 1980.avi")));
    ASSERT_FALSE(terms.empty());
    for (const auto& term : terms) {
        ASSERT_EQ(indexedAmong(*connection, term, {key}), 1) << term;
    }

    // By hash and size, whatever the name; a comment, a bad line and an unknown link
    // beside it; upper and lower case hashes alike.
    std::istringstream removal(
        "# gone\n" + link("any name at all", "1000", std::string(31, 'a') + "1") +
        "\nnot a link\n" + link("Green Valley.avi", "3001", std::string(31, 'A') + "3") + "\n");
    const ImportReport report = removeLinks(removal, *connection);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(report.removed, 1);
    EXPECT_EQ(report.notFound, 1);
    EXPECT_EQ(report.notFoundLines, std::vector<std::int64_t>{4});
    EXPECT_EQ(report.invalidCount, 1);

    EXPECT_EQ(catalogue.size(), 2);
    const auto after = catalogue.search("lagoon", 10);
    ASSERT_EQ(after.size(), 1U);
    EXPECT_EQ(after[0].link.name, "Blue Lagoon 1991.avi");
    // Every term the removed name produced must drop its key, not just the catalogue row.
    for (const auto& term : terms) {
        EXPECT_EQ(indexedAmong(*connection, term, {key}), 0) << term;
    }
    // The other resource sharing the terms keeps its entries; removing again finds nothing.
    EXPECT_EQ(catalogue.search("blue lagoon 1991", 10).size(), 1U);
    Ed2kLink gone = removedOne.link;
    // Removing a link that is already gone returns false.
    EXPECT_FALSE(catalogue.remove(gone));
    // The same link may come back, and is found once.
    std::istringstream again(link("Blue Lagoon 1980.avi", "1000", std::string(31, 'A') + "1"));
    EXPECT_EQ(importLinks(again, *connection).added, 1);
    // The re-added link must be found exactly once, so removal leaves no stale index entry to
    // double it.
    EXPECT_EQ(catalogue.search("lagoon 1980", 10).size(), 1U);
}

TEST_F(StorageTest, ReopeningKeepsDataAndSchema)
{
    {
        // The inner scope hands the connection back before a second pool opens the same database.
        const auto connection = m_pool.acquire();
        Catalogue(*connection).add(*parseEd2kLink(link("kept.avi")).link);
    }
    ConnectionPool reopened(m_pool.address());
    const auto connection = reopened.acquire();
    EXPECT_EQ(Catalogue(*connection).size(), 1);
    // The search index survives reopening, not only the rows.
    EXPECT_EQ(Catalogue(*connection).search("kept", 10).size(), 1u);
}

} // namespace
