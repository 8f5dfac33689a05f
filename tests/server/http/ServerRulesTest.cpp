// SPDX-License-Identifier: GPL-3.0-or-later
// The abuse limits of zorvane-server, each against the real program on loopback ports:
// requests come from several loopback addresses (127.0.0.2, 127.0.0.3, ...) so that the
// server sees several clients. Registrations per address and hour, login failures per
// name and address and per address, usage reports per address and minute kept as daily
// counts (an old per-report table migrated), the daily result budget of the search
// service, HEAD requests that spend nothing, writes the database is too busy for, and the
// import's exit on a read or store error, its bound on lines and on the problems shown.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/pages/HtmlText.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/SqliteConnection.h"
#include "support/LoopbackClient.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

/// Under AddressSanitizer memory figures say nothing of what the program keeps.
constexpr bool isSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

const std::string kSuccess = R"({"LoginState":1})";
const std::string kFailure = R"({"LoginState":0})";

/// A database with 25 resources (13 with "river" in the name) and the account alice.
class ServerRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ConnectionPool pool(database());
        const auto connection = pool.acquire();
        Catalogue catalogue(*connection);
        for (int i = 0; i < 25; ++i) {
            Ed2kLink link;
            link.name = (i % 2 == 0 ? "Silent.River." : "星河第") + std::to_string(i) + ".mp4";
            link.size = 1048576LL * (i + 1);
            link.hash = std::string(31, 'A') + "0123456789ABCDEFGHIJKLMNOP"[i];
            catalogue.add(link);
        }
        Accounts(*connection).add("alice", "secret12");
    }

    std::string database() const { return m_database.address(); }

    void start(const std::vector<std::string>& options) { m_server = started(options); }

    /// The server on the test's database, serving; one that does not come up ends the
    /// test (it throws).
    std::unique_ptr<ServerProcess> started(const std::vector<std::string>& options) const
    {
        auto server = std::make_unique<ServerProcess>(database(), options);
        std::string error;
        if (!server->start(error)) {
            throw std::runtime_error(error);
        }
        return server;
    }

    LoopbackReply post(const std::string& from, const std::string& path, const std::string& body)
    {
        return send({from, m_server->servicePort(), "POST", path, body});
    }

    LoopbackReply site(const std::string& from, const std::string& method,
                       const std::string& target)
    {
        return send({from, m_server->sitePort(), method, target, {}});
    }

    static LoopbackReply send(const LoopbackRequest& request)
    {
        const auto reply = sendRequest(request);
        if (!reply) {
            ADD_FAILURE() << "no reply to " << request.method << " " << request.target << " from "
                          << request.from;
            return {};
        }
        return *reply;
    }

    /// Number of results in a search reply (the elements after the first).
    static int resultCount(const LoopbackReply& reply)
    {
        const auto json = nlohmann::json::parse(reply.body, nullptr, false);
        return json.is_array() && !json.empty() ? static_cast<int>(json.size()) - 1 : -1;
    }

    TempFolder m_folder;
    TestDatabase m_database{"server.db"};
    std::unique_ptr<ServerProcess> m_server;
};

// --- Registration ---------------------------------------------------------------------

std::string registration(const std::string& name, const std::string& password,
                         const std::string& confirmation)
{
    return "name=" + html::queryEncode(name) + "&password=" + html::queryEncode(password) +
           "&confirm=" + html::queryEncode(confirmation);
}

TEST_F(ServerRulesTest, ATakenNameIsRefusedLikeARefusedPassword)
{
    start({});
    const LoopbackReply taken =
        post("127.0.0.2", "/register", registration("alice", "long enough", "long enough"));
    const LoopbackReply tooShort =
        post("127.0.0.2", "/register", registration("alice", "short", "short"));
    const LoopbackReply mismatch =
        post("127.0.0.2", "/register", registration("alice", "long enough", "other one"));
    EXPECT_EQ(taken.status, 400);
    EXPECT_NE(taken.body.find("注册失败"), std::string::npos);
    EXPECT_NE(taken.body.find("用户名不能与已有的账号相同"), std::string::npos); // the rules
    for (const LoopbackReply* other : {&tooShort, &mismatch}) {
        EXPECT_EQ(other->status, taken.status);
        EXPECT_EQ(other->body, taken.body);
        EXPECT_EQ(other->header("Content-Type"), taken.header("Content-Type"));
    }
}

struct RegistrationStep
{
    const char* label;
    const char* from;
    std::string body;
    int status;
    const char* text; ///< in the page
};

TEST_F(ServerRulesTest, RegistrationsPerAddressAndHour)
{
    start({"--register-limit", "2"});
    const RegistrationStep steps[] = {
        // Refused by the rules: nothing is hashed and nothing counts.
        {"rules_1", "127.0.0.2", registration("b", "long enough", "long enough"), 400, "注册失败"},
        {"rules_2", "127.0.0.2", registration("bob", "short", "short"), 400, "注册失败"},
        {"rules_3", "127.0.0.2", registration("bob", "long enough", "typo"), 400, "注册失败"},
        // Within the rules: each counts, a taken name too.
        {"first", "127.0.0.2", registration("bob", "long enough", "long enough"), 200, "注册成功"},
        {"taken", "127.0.0.2", registration("alice", "long enough", "long enough"), 400,
         "注册失败"},
        // The address has had its two: refused before anything else is looked at.
        {"over", "127.0.0.2", registration("carol", "long enough", "long enough"), 429,
         "请一小时后再试"},
        {"over_rules", "127.0.0.2", registration("c", "x", "y"), 429, "请一小时后再试"},
        {"over_broken", "127.0.0.2", "name=%zz", 429, "请一小时后再试"},
        // Another address is not affected.
        {"other_address", "127.0.0.3", registration("carol", "long enough", "long enough"), 200,
         "注册成功"},
    };
    for (const RegistrationStep& step : steps) {
        const LoopbackReply reply = post(step.from, "/register", step.body);
        EXPECT_EQ(reply.status, step.status) << step.label;
        EXPECT_NE(reply.body.find(step.text), std::string::npos) << step.label;
        EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8") << step.label;
    }
    // The refused registration made no account; the others did.
    EXPECT_EQ(post("127.0.0.4", "/Login", loginBody("carol", "long enough")).body, kSuccess);
    EXPECT_EQ(post("127.0.0.4", "/Login", loginBody("bob", "long enough")).body, kSuccess);
    m_server->stop();
    ConnectionPool pool(database());
    const auto connection = pool.acquire();
    auto count = connection->prepare("SELECT count(*) FROM account");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 3); // alice, bob, carol
}

// --- Login ----------------------------------------------------------------------------

struct LoginStep
{
    const char* label;
    const char* from;
    std::string name;
    std::string password;
    const std::string& expected;
};

TEST_F(ServerRulesTest, LoginFailuresCountPerNameAndAddressAndPerAddress)
{
    start({"--login-failures", "3"});
    const std::string longName(33, 'x');
    const LoginStep steps[] = {
        {"guess_1", "127.0.0.2", "alice", "guess1", kFailure},
        {"guess_2", "127.0.0.2", "alice", "guess2", kFailure},
        {"guess_3", "127.0.0.2", "alice", "guess3", kFailure},
        // The guesser's address is stopped, for this name and for any other...
        {"right_from_guesser", "127.0.0.2", "alice", "secret12", kFailure},
        {"unknown_from_guesser", "127.0.0.2", "nobody", "secret12", kFailure},
        // ...but the account is not locked for everyone else.
        {"right_elsewhere", "127.0.0.1", "alice", "secret12", kSuccess},
        {"right_third_address", "127.0.0.3", "ALICE", "secret12", kSuccess},
        // Names longer than any account's are refused without counting.
        {"long_1", "127.0.0.4", longName, "x", kFailure},
        {"long_2", "127.0.0.4", longName + "y", "x", kFailure},
        {"long_3", "127.0.0.4", longName + "yy", "x", kFailure},
        {"long_4", "127.0.0.4", longName + "yyy", "x", kFailure},
        {"right_after_long_names", "127.0.0.4", "alice", "secret12", kSuccess},
        // Successes do not count: three in a row and a failure are still answered.
        {"success_1", "127.0.0.5", "alice", "secret12", kSuccess},
        {"success_2", "127.0.0.5", "alice", "secret12", kSuccess},
        {"success_3", "127.0.0.5", "alice", "secret12", kSuccess},
        {"wrong_after_successes", "127.0.0.5", "alice", "wrong one", kFailure},
        {"right_after_one_wrong", "127.0.0.5", "alice", "secret12", kSuccess},
        // Failures for different names from one address add up for the address.
        {"unknown_a", "127.0.0.6", "nobody1", "x", kFailure},
        {"unknown_b", "127.0.0.6", "nobody2", "x", kFailure},
        {"unknown_c", "127.0.0.6", "nobody3", "x", kFailure},
        {"right_after_spraying", "127.0.0.6", "alice", "secret12", kFailure},
    };
    for (const LoginStep& step : steps) {
        const LoopbackReply reply = post(step.from, "/Login", loginBody(step.name, step.password));
        EXPECT_EQ(reply.status, 200) << step.label;
        EXPECT_EQ(reply.body, step.expected) << step.label;
    }
}

TEST_F(ServerRulesTest, BehindATrustedProxyTheLimitsCountTheForwardedClient)
{
    // 127.0.0.2 is the load balancer; 127.0.0.3 is not trusted and says what it likes.
    start({"--login-failures", "3", "--trusted-proxy", "127.0.0.2/32", "--trusted-proxy",
           "10.9.0.0/16"});
    const auto login = [&](const char* from, const std::string& forwarded,
                           const std::string& password) {
        LoopbackRequest request{from, m_server->servicePort(), "POST", "/Login",
                                loginBody("alice", password)};
        if (!forwarded.empty()) {
            request.headers.push_back("X-Forwarded-For: " + forwarded);
        }
        return send(request).body;
    };
    struct Step
    {
        const char* label;
        const char* from;
        std::string forwarded;
        std::string password;
        const std::string& expected;
    };
    const Step steps[] = {
        {"guess_1", "127.0.0.2", "198.51.100.7", "guess1", kFailure},
        {"guess_2", "127.0.0.2", "203.0.113.1, 198.51.100.7", "guess2", kFailure},
        // A trusted hop at the right is passed over: still 198.51.100.7.
        {"guess_3", "127.0.0.2", "198.51.100.7, 10.9.3.4", "guess3", kFailure},
        {"guesser_stopped", "127.0.0.2", "198.51.100.7", "secret12", kFailure},
        // Another client behind the same balancer is not locked out.
        {"other_client", "127.0.0.2", "198.51.100.8", "secret12", kSuccess},
        // An untrusted peer's header is ignored: its failures count against it.
        {"spoof_1", "127.0.0.3", "192.0.2.1", "x", kFailure},
        {"spoof_2", "127.0.0.3", "192.0.2.2", "x", kFailure},
        {"spoof_3", "127.0.0.3", "192.0.2.3", "x", kFailure},
        {"spoofer_stopped", "127.0.0.3", "192.0.2.4", "secret12", kFailure},
        // Garbage in the header counts against the last trusted hop: the balancer.
        {"garbage", "127.0.0.2", "not-an-address", "secret12", kSuccess},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(login(step.from, step.forwarded, step.password), step.expected) << step.label;
    }
    // The log names the client, not the balancer.
    EXPECT_NE(m_server->log().find(" 198.51.100.8 POST /Login 200"), std::string::npos)
        << m_server->log();
}

TEST_F(ServerRulesTest, ANulInANameOrFieldIsRefusedOnEitherEngine)
{
    start({"--login-failures", "100"});
    // Cut at the NUL, the name would be alice's.
    const std::string withNul("alice\0junk", 10);
    EXPECT_EQ(post("127.0.0.2", "/Login", loginBody(withNul, "secret12")).body, kFailure);
    EXPECT_EQ(post("127.0.0.2", "/Login", loginBody("alice", "secret12")).body, kSuccess);
    for (const auto& [app, type] : {std::pair<std::string, std::string>{withNul, "start"},
                                    {"zorvane", std::string("start\0x", 7)}}) {
        const LoopbackReply reply = post("127.0.0.2", "/Tongji", usageBody(app, type));
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_NE(reply.body.find("NUL"), std::string::npos) << reply.body;
    }
    const LoopbackReply registered =
        post("127.0.0.3", "/register", "name=bob%00x&password=long+enough&confirm=long+enough");
    EXPECT_EQ(registered.status, 400);
    EXPECT_EQ(m_server->log().find(" 500 "), std::string::npos) << m_server->log();
}

// --- Usage reports ----------------------------------------------------------------------

struct DailyCount
{
    std::int64_t day;
    std::string app;
    std::string type;
    std::int64_t count;

    bool operator==(const DailyCount&) const = default;
    friend void PrintTo(const DailyCount& c, std::ostream* out)
    {
        *out << c.day << " " << c.app << " " << c.type << " " << c.count;
    }
};

std::vector<DailyCount> dailyCounts(const std::string& database)
{
    const auto connection = openConnection(database);
    auto rows = connection->prepare(
        "SELECT day, app_name, report_type, count FROM usage_daily ORDER BY 1, 2, 3");
    std::vector<DailyCount> out;
    while (rows.step()) {
        out.push_back(
            {rows.columnInt(0), rows.columnText(1), rows.columnText(2), rows.columnInt(3)});
    }
    return out;
}

TEST_F(ServerRulesTest, UsageReportsAreDailyCountsWithALimitPerAddress)
{
    start({"--report-limit", "5", "--report-pairs", "3"});
    const std::int64_t today = std::time(nullptr) / 86400;
    // Eight from one address: all answered, five counted.
    for (int i = 0; i < 8; ++i) {
        const LoopbackReply reply = post("127.0.0.2", "/Tongji", usageBody("Kestrune", "1"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "OK");
    }
    // Another address has its own limit; pairs beyond the third of the day are "(other)".
    for (const auto& [app, type] :
         std::vector<std::pair<std::string, std::string>>{{"Kestrune", "1"},
                                                          {"Kestrune", "2"},
                                                          {"Other", "1"},
                                                          {"Fourth", "1"},
                                                          {"Fifth", "9"}}) {
        EXPECT_EQ(post("127.0.0.3", "/Tongji", usageBody(app, type)).body, "OK");
    }
    ASSERT_EQ(m_server->stop(), 0);
    // Should the day have turned during the test, the counts are split over two days;
    // the rows are checked when it did not.
    const auto counts = dailyCounts(database());
    if (std::time(nullptr) / 86400 == today) {
        EXPECT_EQ(counts, (std::vector<DailyCount>{{today, "(other)", "(other)", 2},
                                                   {today, "Kestrune", "1", 6},
                                                   {today, "Kestrune", "2", 1},
                                                   {today, "Other", "1", 1}}));
    }
}

TEST_F(ServerRulesTest, PerReportRowsOfAnOlderServerAreFoldedIntoDailyCounts)
{
    if (TestDatabase::onPostgres()) {
        GTEST_SKIP() << "older servers stored their data in SQLite only";
    }
    {
        SqliteConnection old(database());
        old.exec(R"sql(
            CREATE TABLE usage_report(id INTEGER PRIMARY KEY, reported_at INTEGER NOT NULL,
                address TEXT NOT NULL, app_name TEXT NOT NULL, report_type TEXT NOT NULL);
            INSERT INTO usage_report(reported_at, address, app_name, report_type) VALUES
                (86400 * 20000 + 5, '10.0.0.1', 'Kestrune', '1'),
                (86400 * 20000 + 86399, '10.0.0.2', 'Kestrune', '1'),
                (86400 * 20000 + 7, '10.0.0.1', 'Kestrune', '2'),
                (86400 * 20001, '10.0.0.1', 'Kestrune', '1');
        )sql");
    }
    start({});
    EXPECT_EQ(post("127.0.0.2", "/Tongji", usageBody("Kestrune", "1")).body, "OK");
    ASSERT_EQ(m_server->stop(), 0);
    const std::int64_t today = std::time(nullptr) / 86400;
    auto counts = dailyCounts(database());
    ASSERT_EQ(counts.size(), 4u);
    counts.back().day = today; // the report just sent, whatever the day
    EXPECT_EQ(counts, (std::vector<DailyCount>{{20000, "Kestrune", "1", 2},
                                               {20000, "Kestrune", "2", 1},
                                               {20001, "Kestrune", "1", 1},
                                               {today, "Kestrune", "1", 1}}));
    SqliteConnection connection(database());
    auto old = connection.prepare("SELECT 1 FROM sqlite_schema WHERE name = 'usage_report'");
    EXPECT_FALSE(old.step());
}

// --- Search budget and HEAD -----------------------------------------------------------

struct SearchStep
{
    const char* label;
    const char* from;
    const char* keywords;
    int status;
    int results;
};

TEST_F(ServerRulesTest, SearchResultsPerAddressAndDay)
{
    start({"--search-limit", "30"});
    const SearchStep steps[] = {
        {"first", "127.0.0.2", "river", 200, 13},
        {"second", "127.0.0.2", "river", 200, 13},
        {"what_is_left", "127.0.0.2", "river", 200, 4},
        {"used_up", "127.0.0.2", "river", 429, 0},
        {"luck_used_up", "127.0.0.2", "", 429, 0},
        // A search that finds nothing still costs its minimum of 10.
        {"nothing_found_costs_the_minimum", "127.0.0.3", "nothing like this", 200, 0},
        {"other_address", "127.0.0.3", "river", 200, 13},
        {"luck_counts", "127.0.0.3", "", 200, 7},
        {"other_address_used_up", "127.0.0.3", "river", 429, 0},
    };
    for (const SearchStep& step : steps) {
        const LoopbackReply reply = post(step.from, "/PellowinSearch", searchBody(step.keywords));
        EXPECT_EQ(reply.status, step.status) << step.label;
        EXPECT_EQ(resultCount(reply), step.results) << step.label << ": " << reply.body;
    }
}

/// The header element of a search reply.
nlohmann::json replyHead(const LoopbackReply& reply)
{
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    return json.is_array() && !json.empty() ? json.front() : nlohmann::json();
}

/// Adds 30 names that have every piece of "abcde" but not "abcde" itself: each is a
/// candidate of a search for it that the check turns down.
void addDecoys(const std::string& database)
{
    ConnectionPool pool(database);
    const auto connection = pool.acquire();
    Catalogue catalogue(*connection);
    for (int i = 0; i < 30; ++i) {
        Ed2kLink link;
        link.name = "Abcd.Xcde." + std::to_string(i) + ".avi";
        link.size = 5000 + i;
        link.hash = std::string(32, 'D');
        catalogue.add(link);
    }
}

TEST_F(ServerRulesTest, ASearchCutShortSaysSoAndSpendsAllItAskedFor)
{
    // With room for 40 candidates a search for "abcde" stops before it has seen them all
    // (30 for the names starting with it, 30 more for those with a word starting with
    // it); one for "river" reads its 13 twice (words starting with it, then anywhere).
    addDecoys(database());
    start({"--search-limit", "450", "--search-candidates", "40"});
    const SearchStep steps[] = {
        {"cut_short", "127.0.0.2", "abcde", 200, 0},
        {"cut_short_again", "127.0.0.2", "abcde", 200, 0},
        {"whole", "127.0.0.2", "river", 200, 13}, // asks for the 50 left, spends 13
        {"cut_short_with_what_is_left", "127.0.0.2", "abcde", 200, 0}, // spends the 37 left
        {"used_up", "127.0.0.2", "river", 429, 0},
    };
    for (const SearchStep& step : steps) {
        const LoopbackReply reply = post(step.from, "/PellowinSearch", searchBody(step.keywords));
        EXPECT_EQ(reply.status, step.status) << step.label;
        EXPECT_EQ(resultCount(reply), step.results) << step.label << ": " << reply.body;
        if (reply.status == 200) {
            EXPECT_EQ(replyHead(reply).value("partial", false),
                      std::string(step.keywords) == "abcde")
                << step.label << ": " << reply.body;
        }
    }
    // The site says so in its page too, and so does its page for nothing found.
    const LoopbackReply page = site("127.0.0.3", "GET", "/s.php?w=abcde&order=0");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("本次只查看了其中一部分"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("没有找到相关资源"), std::string::npos) << page.body;
}

TEST_F(ServerRulesTest, AFloodOfCostlySearchesFromOneAddressLeavesAnotherAnswered)
{
    // 127.0.0.2 floods searches that match nothing and stop at their bounds, from four
    // connections at once, while 127.0.0.1 searches as usual. The flood's budget of 1,000
    // pays for five of them; the rest are refused, and 127.0.0.1 is answered throughout.
    addDecoys(database());
    start({"--search-limit", "1000", "--search-candidates", "40"});
    std::atomic<int> floodAnswered{0}, floodRefused{0}, floodOther{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t) {
        flood.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                const auto reply = sendRequest({"127.0.0.2", m_server->servicePort(), "POST",
                                                "/PellowinSearch", searchBody("abcde")});
                (!reply                 ? floodOther
                 : reply->status == 200 ? floodAnswered
                 : reply->status == 429 ? floodRefused
                                        : floodOther)++;
            }
        });
    }
    int answered = 0;
    for (int i = 0; i < 30; ++i) {
        const LoopbackReply reply = post("127.0.0.1", "/PellowinSearch", searchBody("river"));
        answered += reply.status == 200 && resultCount(reply) == 13 ? 1 : 0;
    }
    for (auto& thread : flood) {
        thread.join();
    }
    EXPECT_EQ(answered, 30);
    EXPECT_EQ(floodAnswered.load(), 5);
    EXPECT_EQ(floodRefused.load(), 55);
    EXPECT_EQ(floodOther.load(), 0);
}

TEST_F(ServerRulesTest, SiteSearchesPerAddressAndMinute)
{
    start({"--site-search-limit", "4"});
    struct SiteStep
    {
        const char* label;
        const char* from;
        int status;
    };
    const SiteStep steps[] = {
        {"first", "127.0.0.2", 200},         {"second", "127.0.0.2", 200},
        {"third", "127.0.0.2", 200},         {"fourth", "127.0.0.2", 200},
        {"too_many", "127.0.0.2", 429},      {"still_too_many", "127.0.0.2", 429},
        {"other_address", "127.0.0.3", 200},
    };
    for (const SiteStep& step : steps) {
        const LoopbackReply reply = site(step.from, "GET", "/s.php?w=river&order=0&page=2");
        EXPECT_EQ(reply.status, step.status) << step.label;
        if (step.status == 429) {
            EXPECT_NE(reply.body.find("搜索过于频繁"), std::string::npos) << step.label;
            const int wait =
                std::stoi(reply.header("Retry-After").empty() ? "0" : reply.header("Retry-After"));
            EXPECT_GE(wait, 1) << step.label;
            EXPECT_LE(wait, 16) << step.label; // a page earned back every 15 s
        } else {
            EXPECT_NE(reply.body.find("找到13个资源"), std::string::npos) << step.label;
        }
    }
}

/// The names listed on a result page, in their order.
std::vector<std::string> listedNames(const std::string& page)
{
    std::vector<std::string> names;
    for (std::size_t at = page.find("/file/"); at != std::string::npos;
         at = page.find("/file/", at + 1)) {
        const std::size_t start = page.find("\">", at);
        const std::size_t end = page.find("</a>", start);
        if (start != std::string::npos && end != std::string::npos) {
            names.push_back(page.substr(start + 2, end - start - 2));
        }
    }
    return names;
}

struct PagesCase
{
    const char* label;
    std::vector<std::string> options;
};

TEST_F(ServerRulesTest, SitePagesFollowTheCatalogueWhetherKeptOrNot)
{
    // The pages of a keyword are cut from one result list, kept until the catalogue
    // changes: a link imported by another process (the importer) shows on the next page
    // asked for, as it does with nothing kept.
    const PagesCase cases[] = {{"none_kept", {"--site-cache", "0"}}, {"kept", {}}};
    int imported = 0;
    for (const PagesCase& c : cases) {
        start(c.options);
        const LoopbackReply first = site("127.0.0.2", "GET", "/s.php?w=river&order=0");
        const LoopbackReply second = site("127.0.0.2", "GET", "/s.php?w=river&order=0&page=2");
        const int before = 13 + imported;
        EXPECT_NE(first.body.find("找到" + std::to_string(before) + "个资源"), std::string::npos)
            << c.label;
        auto names = listedNames(first.body);
        const auto more = listedNames(second.body);
        names.insert(names.end(), more.begin(), more.end());
        EXPECT_EQ(names.size(), static_cast<std::size_t>(before)) << c.label;
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
            << c.label; // no name twice across the pages

        const std::string file = m_folder.file(std::string(c.label) + ".txt");
        std::ofstream(file) << "ed2k://|file|River.New." << c.label << ".mp4|4242|"
                            << std::string(31, 'E') << imported << "|/\n";
        const CommandRun run = ServerProcess::run({"--db", database(), "import", file});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ++imported;

        // Its name starts with the keyword, and is shorter than the one imported before:
        // first on the first page.
        const LoopbackReply after = site("127.0.0.2", "GET", "/s.php?w=river&order=0&page=2");
        EXPECT_NE(after.body.find("找到" + std::to_string(before + 1) + "个资源"),
                  std::string::npos)
            << c.label;
        const LoopbackReply firstAfter = site("127.0.0.2", "GET", "/s.php?w=river&order=0");
        ASSERT_FALSE(listedNames(firstAfter.body).empty()) << c.label;
        EXPECT_EQ(listedNames(firstAfter.body).front(),
                  "River.New." + std::string(c.label) + ".mp4")
            << c.label;
        m_server->stop();
    }
}

TEST_F(ServerRulesTest, HeadRequestsSpendNoBudget)
{
    start({"--detail-limit", "1", "--search-limit", "13"});
    for (int i = 0; i < 3; ++i) {
        const LoopbackReply head = site("127.0.0.2", "HEAD", "/file/1");
        EXPECT_EQ(head.status, 200);
        EXPECT_TRUE(head.body.empty());
        EXPECT_EQ(site("127.0.0.2", "HEAD", "/s.php?w=river&order=0").status, 200);
        send({"127.0.0.2", m_server->servicePort(), "HEAD", "/PellowinSearch", {}});
    }
    const LoopbackReply detail = site("127.0.0.2", "GET", "/file/1");
    EXPECT_NE(detail.body.find("ed2k://|file|"), std::string::npos) << detail.body;
    const LoopbackReply refused = site("127.0.0.2", "GET", "/file/1");
    EXPECT_EQ(refused.body.find("ed2k://|file|"), std::string::npos);
    EXPECT_NE(refused.body.find("服务器负担过重"), std::string::npos);
    // The whole search budget is still there.
    EXPECT_EQ(resultCount(post("127.0.0.2", "/PellowinSearch", searchBody("river"))), 13);
}

// --- Import ---------------------------------------------------------------------------

std::string link(int i)
{
    std::string hash = std::to_string(i);
    hash.insert(0, 32 - hash.size(), '0');
    return "ed2k://|file|Link." + std::to_string(i) + ".avi|" + std::to_string(1000 + i) + "|" +
           hash + "|/";
}

struct ImportCase
{
    const char* label;
    std::string file;
    std::string where;  ///< "FILE:LINE:" expected on standard error
    std::string reason; ///< also expected there
    int committed;
};

TEST_F(ServerRulesTest, AWriteThatCannotProceedIsAnsweredBusyNotAnError)
{
    start({});
    // Another writer holds the database (SQLite) or the table of the login counts
    // (PostgreSQL) for longer than the server waits.
    const auto holder = openConnection(database());
    if (holder->dialect() == Dialect::Postgres) {
        holder->exec("BEGIN");
        holder->exec("LOCK TABLE limit_event IN EXCLUSIVE MODE");
    } else {
        holder->exec("BEGIN IMMEDIATE");
        holder->exec("DELETE FROM limit_event");
    }
    const LoopbackReply busy = post("127.0.0.2", "/Login", loginBody("alice", "secret12"));
    EXPECT_EQ(busy.status, 503) << busy.head << busy.body;
    EXPECT_FALSE(busy.header("Retry-After").empty()) << busy.head;
    EXPECT_NE(busy.body.find("busy"), std::string::npos) << busy.body;
    // A search spends its budget, a write too: on SQLite, whose writer holds the whole
    // database, it is told so as well; on PostgreSQL it is answered.
    const LoopbackReply search = post("127.0.0.3", "/PellowinSearch", searchBody("river"));
    if (holder->dialect() == Dialect::Postgres) {
        EXPECT_EQ(search.status, 200);
    } else {
        EXPECT_EQ(search.status, 503);
        EXPECT_FALSE(search.header("Retry-After").empty()) << search.head;
    }
    holder->exec("COMMIT");
    // Once it is gone, the same login goes through.
    EXPECT_EQ(post("127.0.0.2", "/Login", loginBody("alice", "secret12")).body, kSuccess);
    EXPECT_EQ(m_server->log().find(" 500 "), std::string::npos) << m_server->log();
    EXPECT_EQ(m_server->log().find("internal error"), std::string::npos) << m_server->log();
}

TEST_F(ServerRulesTest, ImportOfAHugeLineStaysSmallAndShowsAHundredProblems)
{
    // A line of 256 MiB, then 300 invalid lines and a link, through a pipe.
    const std::string fifo = m_folder.file("links.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        const std::string block(1024 * 1024, 'x');
        for (int i = 0; i < 256 && out; ++i) {
            out << block;
        }
        out << "\n";
        for (int i = 0; i < 300; ++i) {
            out << "not a link " << i << "\n";
        }
        out << "ed2k://|file|Late.River.avi|5|" << std::string(32, 'C') << "|/\n";
    });
    const CommandRun run = ServerProcess::run({"--db", database(), "import", fifo});
    writer.join();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("import of a 256 MiB line: peak memory of the program %ld KiB\n",
                children.ru_maxrss);
    EXPECT_EQ(run.exitCode, 0) << run.errors.substr(0, 2000);
    EXPECT_NE(run.output.find("imported 1 new, 0 already present, 301 invalid lines"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find(fifo + ":1: line longer than 65536 bytes"), std::string::npos);
    EXPECT_NE(run.errors.find(fifo + ":100: "), std::string::npos);
    EXPECT_EQ(run.errors.find(fifo + ":101: "), std::string::npos);
    EXPECT_NE(run.errors.find("201 more invalid lines not shown"), std::string::npos)
        << run.errors.substr(run.errors.size() > 500 ? run.errors.size() - 500 : 0);
    EXPECT_LT(run.errors.size(), 20'000u);
    if (!isSanitized()) {
        EXPECT_LT(children.ru_maxrss, 100 * 1024L);
    }
}

TEST_F(ServerRulesTest, ImportStopsWithTheLineAndTheCommittedCount)
{
    // A store error part-way: the database refuses one link, after the first batch of
    // 5000 links has been committed.
    {
        const auto connection = openConnection(database());
        if (connection->dialect() == Dialect::Postgres) {
            connection->exec(
                "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF new.name = 'refused.avi' THEN RAISE EXCEPTION 'refused'; END IF; "
                "RETURN new; END $$; "
                "CREATE TRIGGER refuse BEFORE INSERT ON resource FOR EACH ROW "
                "EXECUTE FUNCTION refuse()");
        } else {
            connection->exec("CREATE TRIGGER refuse BEFORE INSERT ON resource WHEN new.name = "
                             "'refused.avi' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }
    const std::string partWay = m_folder.file("part-way.txt");
    {
        std::ofstream out(partWay);
        out << "# links\n";
        for (int i = 0; i < 5100; ++i) {
            out << (i == 5050 ? "ed2k://|file|refused.avi|5|" + std::string(32, 'F') + "|/"
                              : link(i))
                << "\n";
        }
    }
    const ImportCase cases[] = {
        {"directory", m_folder.file(""), m_folder.file("") + ":1:", "Is a directory", 0},
        {"io_error", "/proc/self/mem", "/proc/self/mem:1:", "Input/output error", 0},
        // Links are stored 5000 at a time: the failure names the lines of the refused
        // batch (the second: lines 5002 to 5101), not the refused link's own line.
        {"store_error", partWay,
         partWay + ":5002: cannot store the links of lines 5002–5101:", "refused", 5000},
    };
    for (const ImportCase& c : cases) {
        const CommandRun run = ServerProcess::run({"--db", database(), "import", c.file});
        EXPECT_EQ(run.exitCode, 1) << c.label;
        EXPECT_NE(run.errors.find(c.where), std::string::npos) << c.label << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << c.label << ": " << run.errors;
        EXPECT_NE(
            run.errors.find(std::to_string(c.committed) + " new links were already committed"),
            std::string::npos)
            << c.label << ": " << run.errors;
    }
    ConnectionPool pool(database());
    const auto connection = pool.acquire();
    auto count = connection->prepare("SELECT count(*) FROM resource");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 25 + 5000);

    // A file that reads well still exits 0.
    const std::string good = m_folder.file("good.txt");
    std::ofstream(good) << link(900000) << "\n";
    const CommandRun run = ServerProcess::run({"--db", database(), "import", good});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("imported 1 new"), std::string::npos) << run.output;
}

} // namespace

namespace {

// --- Several servers on one database ----------------------------------------------------

TEST_F(ServerRulesTest, TwoServersOnOneDatabaseShareTheBudgets)
{
    start({"--detail-limit", "4", "--search-limit", "300"});
    const auto second = started({"--detail-limit", "4", "--search-limit", "300"});
    const auto detailFrom = [&](int sitePort) {
        return send({"127.0.0.2", sitePort, "GET", "/file/1", {}}).body.find("ed2k://|file|") !=
               std::string::npos;
    };
    // The detail pages of the day, all spent through the first server...
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(detailFrom(m_server->sitePort())) << i;
    }
    EXPECT_FALSE(detailFrom(m_server->sitePort()));
    // ...are spent for the second, while another address still has its own.
    EXPECT_FALSE(detailFrom(second->sitePort()));
    EXPECT_TRUE(
        send({"127.0.0.3", second->sitePort(), "GET", "/file/1", {}}).body.find("ed2k://|file|") !=
        std::string::npos);

    // Search results, 13 a search: the day's 300 spent through the first server are
    // spent for the second.
    const auto searchFrom = [&](int servicePort) {
        return resultCount(
            send({"127.0.0.2", servicePort, "POST", "/PellowinSearch", searchBody("river")}));
    };
    int results = 0;
    for (int i = 0; i < 40; ++i) {
        results += searchFrom(m_server->servicePort());
    }
    EXPECT_EQ(results, 300);
    EXPECT_EQ(searchFrom(second->servicePort()), 0);
    EXPECT_EQ(resultCount(send({"127.0.0.3", second->servicePort(), "POST", "/PellowinSearch",
                                searchBody("river")})),
              13);
}

} // namespace

namespace {

// --- A read replica for the searches ----------------------------------------------------

/// Resources in the catalogue at `address`; -1 while the database is not there yet.
std::int64_t resourceCount(const std::string& address)
{
    try {
        const auto connection = openConnection(address);
        auto count = connection->prepare("SELECT count(*) FROM resource");
        count.step();
        return count.columnInt(0);
    } catch (const std::exception&) {
        return -1;
    }
}

/// Waits (at most 30 s) until the replica holds `expected` resources.
bool replicaHolds(const std::string& replica, std::int64_t expected)
{
    for (int i = 0; i < 300; ++i) {
        if (resourceCount(replica) == expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(ServerRulesTest, AReadReplicaServesTheSearchesAndThePrimaryEverythingElse)
{
    if (!TestDatabase::onPostgres()) {
        GTEST_SKIP() << "read replicas are PostgreSQL's";
    }
    const std::string replica = m_database.replicaAddress();
    ASSERT_TRUE(replicaHolds(replica, 25));
    start({"--search-db", replica});
    EXPECT_EQ(resultCount(post("127.0.0.2", "/PellowinSearch", searchBody("river"))), 13);

    // With the replica's replay paused, a resource added on the primary is not found yet:
    // the searches read the replica.
    openConnection(replica)->exec("SELECT pg_wal_replay_pause()");
    {
        ConnectionPool pool(database());
        const auto connection = pool.acquire();
        Ed2kLink link;
        link.name = "Silent.River.new.mp4";
        link.size = 4242;
        link.hash = std::string(32, 'F');
        ASSERT_EQ(Catalogue(*connection).add(link), Catalogue::AddOutcome::Added);
    }
    EXPECT_EQ(resultCount(post("127.0.0.2", "/PellowinSearch", searchBody("river"))), 13);
    openConnection(replica)->exec("SELECT pg_wal_replay_resume()");
    ASSERT_TRUE(replicaHolds(replica, 26));
    EXPECT_EQ(resultCount(post("127.0.0.2", "/PellowinSearch", searchBody("river"))), 14);

    // Writes go to the primary: a registration, a login, the budgets, the detail pages.
    EXPECT_EQ(post("127.0.0.3", "/register", registration("bob", "secret34", "secret34")).status,
              200);
    EXPECT_EQ(post("127.0.0.3", "/Login", loginBody("bob", "secret34")).body, kSuccess);
    EXPECT_NE(site("127.0.0.3", "GET", "/file/26").body.find("Silent.River.new.mp4"),
              std::string::npos);
}

TEST_F(ServerRulesTest, ASearchDatabaseWithoutTheCatalogueIsRefusedAtStart)
{
    if (!TestDatabase::onPostgres()) {
        const CommandRun run =
            ServerProcess::run({"--db", database(), "--search-db",
                                "postgresql://nobody@127.0.0.1:1/x", "import", "/dev/null"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("--search-db goes with a PostgreSQL --db"), std::string::npos)
            << run.errors;
        return;
    }
    const TestDatabase empty("empty");
    ServerProcess server(database(), {"--search-db", empty.address()});
    std::string error;
    EXPECT_FALSE(server.start(error));
    EXPECT_NE(server.log().find("holds no catalogue of this version"), std::string::npos)
        << server.log() << error;
}

} // namespace
