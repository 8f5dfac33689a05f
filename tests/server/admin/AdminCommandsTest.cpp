// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's commands of zorvane-server (adduser, deluser, passwd, users, stats), run
// as the real program on a database of the test's own, with a server serving the same
// database meanwhile: what the commands change is what the running server answers.

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServedCatalogue.h"
#include "server/domain/Catalogue.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/LimitStore.h"
#include "support/LoopbackClient.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// The exact bodies /Login answers with; sending fails with "no reply" instead, which equals
// neither of them.
const std::string kSuccess = R"({"LoginState":1})";
const std::string kFailure = R"({"LoginState":0})";

/// A database with three resources named "river ..." and a server serving it.
class AdminCommandsTest : public ServedCatalogue
{
protected:
    // The server allows 5 login failures. No test here makes more than two from one address, so no
    // login in them is refused by the limiter.
    void SetUp() override { serve({"river", 3, 1000, 'B'}, {"--login-failures", "5"}); }

    /// Runs `command` with its arguments on the test's database; `input` on stdin.
    CommandRun admin(std::vector<std::string> command, const std::string& input = {}) const
    {
        // Every command gets the database the running server uses. `command` is a copy, so
        // inserting into it leaves the caller's list alone.
        command.insert(command.begin(), {"--db", m_database.address()});
        return ServerProcess::run(command, input);
    }

    std::string login(const std::string& from, const std::string& name,
                      const std::string& password) const
    {
        const auto reply = sendRequest(
            {from, m_server->servicePort(), "POST", "/Login", loginBody(name, password)});
        return reply ? reply->body : "no reply";
    }

    /// Failed logins of `name` from `address` counted by the server.
    std::int64_t countedFailures(const std::string& name, const std::string& address) const
    {
        ConnectionPool pool(m_database.address());
        const auto connection = pool.acquire();
        return LimitStore(*connection).count({"login-user-address", address + " " + name, 1000, 0});
    }
};

TEST_F(AdminCommandsTest, AccountsMadeChangedAndDeletedWhileTheServerRuns)
{
    // The password is read as one newline-ended line of standard input. The account was made as
    // "Alice" but logs in as "alice", so names ignore case.
    const CommandRun added = admin({"adduser", "Alice"}, "first pass1\n");
    ASSERT_EQ(added.exitCode, 0) << added.errors;
    EXPECT_EQ(login("127.0.0.2", "alice", "first pass1"), kSuccess);

    // A new password: the old one is refused from then on, the new one taken.
    const CommandRun changed = admin({"passwd", "ALICE"}, "second pass2\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.errors;
    // The message repeats the name as it was typed on the command line, "ALICE".
    EXPECT_NE(changed.output.find("password of ALICE changed"), std::string::npos);
    EXPECT_EQ(login("127.0.0.2", "alice", "first pass1"), kFailure);
    EXPECT_EQ(login("127.0.0.2", "alice", "second pass2"), kSuccess);

    // Deleted: no login any more, and its counted failures are forgotten with it while
    // another name's stay.
    ASSERT_EQ(admin({"adduser", "bob"}, "bob's pass1\n").exitCode, 0);
    EXPECT_EQ(login("127.0.0.3", "alice", "wrong"), kFailure);
    EXPECT_EQ(login("127.0.0.3", "bob", "wrong"), kFailure);
    // The failure must be counted before deluser, so the 0 that follows shows that deluser removed
    // it.
    ASSERT_EQ(countedFailures("alice", "127.0.0.3"), 1);
    const CommandRun deleted = admin({"deluser", "alice"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.errors;
    EXPECT_EQ(login("127.0.0.2", "alice", "second pass2"), kFailure);
    EXPECT_EQ(countedFailures("alice", "127.0.0.3"), 0);
    EXPECT_EQ(countedFailures("bob", "127.0.0.3"), 1);

    // The name is free again.
    EXPECT_EQ(admin({"adduser", "alice"}, "third pass3\n").exitCode, 0);
    // From a fresh address, so no failure counted earlier can stand in the way of the recreated
    // account.
    EXPECT_EQ(login("127.0.0.4", "alice", "third pass3"), kSuccess);
}

TEST_F(AdminCommandsTest, UsersListsCreationAndLastLogin)
{
    ASSERT_EQ(admin({"adduser", "carol"}, "carol pass1\n").exitCode, 0);
    ASSERT_EQ(admin({"adduser", "丁一"}, "ding pass12\n").exitCode, 0);
    EXPECT_EQ(login("127.0.0.2", "CAROL", "carol pass1"), kSuccess);

    const CommandRun users = admin({"users"});
    ASSERT_EQ(users.exitCode, 0) << users.errors;
    // Splits the output into lines, each ending in '\n'. Text after the last newline would be
    // dropped, so all three expected lines must end with one.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = users.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            out.push_back(users.output.substr(start, end - start));
        }
        return out;
    }();
    // The header plus one line per account, carol and then 丁一.
    ASSERT_EQ(lines.size(), 3U) << users.output;
    EXPECT_EQ(lines[0], "NAME\tCREATED\tLAST LOGIN");
    // carol: created and logged in (a date and time each); 丁一: never logged in.
    const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    // carol's last login comes from the "CAROL" login above, so a login in another case still
    // updates her account.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("carol\t" + stamp + "\t" + stamp)))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("丁一\t" + stamp + "\tnever"))) << lines[2];
}

TEST_F(AdminCommandsTest, StatsCountsWhatTheServersServed)
{
    ASSERT_EQ(admin({"adduser", "erin"}, "erin pass12\n").exitCode, 0);
    // Three service searches and the one site search at s.php give "4 (service 3, site 1)".
    // /file/1 and /file/2 are the 2 detail pages.
    const int port = m_server->servicePort();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            sendRequest({"127.0.0.2", port, "POST", "/PellowinSearch", searchBody("river")}));
    }
    ASSERT_TRUE(sendRequest({"127.0.0.2", m_server->sitePort(), "GET", "/s.php?w=river", {}}));
    ASSERT_TRUE(sendRequest({"127.0.0.2", m_server->sitePort(), "GET", "/file/1", {}}));
    ASSERT_TRUE(sendRequest({"127.0.0.2", m_server->sitePort(), "GET", "/file/2", {}}));
    // A HEAD request is no page served; a missing resource neither.
    ASSERT_TRUE(sendRequest({"127.0.0.2", m_server->sitePort(), "HEAD", "/file/3", {}}));
    ASSERT_TRUE(sendRequest({"127.0.0.2", m_server->sitePort(), "GET", "/file/99", {}}));
    // A stopping server writes what it has not written yet.
    ASSERT_EQ(m_server->stop(), 0);

    const CommandRun stats = admin({"stats"});
    ASSERT_EQ(stats.exitCode, 0) << stats.errors;
    // accounts: 1 is erin alone, since every other account belongs to other tests with databases
    // of their own.
    EXPECT_EQ(stats.output, "resources: 3\n"
                            "accounts: 1\n"
                            "searches today (UTC): 4 (service 3, site 1)\n"
                            "detail pages today (UTC): 2\n");
}

TEST_F(AdminCommandsTest, RemoveTakesLinksOutWhileTheServerServes)
{
    const auto found = [&](const std::string& keywords) {
        const auto reply = sendRequest({"127.0.0.2", m_server->servicePort(), "POST",
                                        "/PellowinSearch", searchBody(keywords)});
        return reply ? reply->body : std::string();
    };
    ASSERT_NE(found("river").find("river 1.mkv"), std::string::npos);
    // From standard input: river 1 under another name, and a link the catalogue lacks.
    const std::string links = "ed2k://|file|renamed.mkv|1001|" + std::string(31, 'B') + "1|/\n" +
                              "ed2k://|file|absent.mkv|1001|" + std::string(31, 'B') + "9|/\n";
    // "-" reads the links from standard input, and errors name it "(standard input)" with the line
    // number.
    const CommandRun removed = admin({"remove", "-"}, links);
    ASSERT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_EQ(removed.output, "removed 1, not found 1, 0 invalid lines\n");
    EXPECT_NE(removed.errors.find("(standard input):2: not in the catalogue"), std::string::npos)
        << removed.errors;
    const std::string after = found("river");
    EXPECT_EQ(after.find("river 1.mkv"), std::string::npos) << after;
    EXPECT_NE(after.find("river 2.mkv"), std::string::npos) << after;

    const CommandRun unreadable = admin({"remove", "/nonexistent/links.txt"});
    // A file that cannot be read is exit code 1, the same as the refused operations below.
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.errors.find("cannot read /nonexistent/links.txt"), std::string::npos);
}

TEST_F(AdminCommandsTest, WrongNamesAndPasswordsAreRefusedByName)
{
    ASSERT_EQ(admin({"adduser", "frank"}, "frank pass1\n").exitCode, 0);
    struct Case
    {
        const char* what;
        std::vector<std::string> command;
        std::string input;
        int exitCode;
        std::string message;
    };
    // By these cases, a well-formed command that is refused (unknown or taken name, bad password)
    // exits 1. Wrong arguments exit 2.
    const Case cases[] = {
        {"deluser_unknown", {"deluser", "nobody"}, "", 1, "there is no account named nobody"},
        {"passwd_unknown",
         {"passwd", "nobody"},
         "whatever12\n",
         1,
         "there is no account named nobody"},
        {"passwd_too_short", {"passwd", "frank"}, "short\n", 1, "密码至少需要 8 个字符。"},
        {"passwd_no_input", {"passwd", "frank"}, "", 1, "no password on standard input"},
        {"adduser_taken", {"adduser", "FRANK"}, "another pass\n", 1, "the name FRANK is taken"},
        {"deluser_no_name", {"deluser"}, "", 2, "deluser needs one NAME"},
        {"users_extra", {"users", "frank"}, "", 2, "users takes no argument"},
        {"stats_extra", {"stats", "x"}, "", 2, "stats takes no argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run = admin(c.command, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    // None of them changed the account.
    EXPECT_EQ(login("127.0.0.2", "frank", "frank pass1"), kSuccess);
}

TEST(AdminCommandHelpTest, EveryCommandHasItsHelp)
{
    for (const std::string command :
         {"import", "remove", "adduser", "deluser", "passwd", "users", "stats"}) {
        SCOPED_TRACE(command);
        for (const auto& arguments :
             std::vector<std::vector<std::string>>{{command, "--help"}, {"--help", command}}) {
            const CommandRun run = ServerProcess::run(arguments);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output.rfind("Usage: zorvane-server [OPTIONS] " + command, 0), 0U)
                << run.output;
            EXPECT_NE(run.output.find("Exit codes"), std::string::npos);
        }
    }
    // The program's help names every command.
    const CommandRun usage = ServerProcess::run({"--help"});
    for (const char* command :
         {"import", "remove", "adduser", "deluser", "passwd", "users", "stats"}) {
        // "] " plus the name matches the usage line that follows "[OPTIONS]", so each command
        // needs its own usage line in the general help.
        EXPECT_NE(usage.output.find(std::string("] ") + command), std::string::npos) << command;
    }
}

} // namespace
