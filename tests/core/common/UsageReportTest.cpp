// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UsageReport.h"

#include <cstdlib>
#include <string>

#include <QDirIterator>

#include <gtest/gtest.h>

#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/platform/HttpClient.h"
#include "support/ClosedPort.h"
#include "support/RawListener.h"

namespace {

using zorvane::platform::HttpClient;
using zorvane::testing::RawListener;
using namespace std::chrono_literals;

/// Points the maker's services at `root` for one test.
class UsageReport : public ::testing::Test
{
protected:
    // The root set by useService would outlive the test, so it is unset and the defaults reloaded.
    void TearDown() override
    {
        ::unsetenv("ZORVANE_SERVICE_URL");
        LoadSettings();
    }

    // The root is always plain http on loopback, with only the port taken from the test's
    // listener.
    static void useService(int port)
    {
        ::setenv("ZORVANE_SERVICE_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
        LoadSettings();
    }

    // Counts the .log files under LogFolder() and its subfolders; comparing the count before and
    // after shows whether a new log file was made.
    static int logFileCount()
    {
        int count = 0;
        QDirIterator it(LogFolder(), {QStringLiteral("*.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    }
};

TEST_F(UsageReport, PostsTheFixedBodyThroughTheCallersClient)
{
    RawListener listener(RawListener::reply("HTTP/1.1 200 OK", "ignored"));
    useService(listener.port());

    HttpClient client;
    client.setAgent("Login agent");
    SendUsageReport(client);

    ASSERT_EQ(listener.requests().size(), 1u);
    const std::string wire = listener.requests().front();
    // rfind from position 0 returns 0 only when the request begins with this line, so it checks
    // method, path and HTTP/1.0 together.
    EXPECT_EQ(wire.rfind("POST /Tongji HTTP/1.0\r\n", 0), 0u) << wire;
    EXPECT_NE(wire.find("\r\nUser-Agent: Login agent\r\n"), std::string::npos) << wire;
    EXPECT_EQ(wire.find("Referer"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << wire;
    // The body holds both fields in the order of Services.h, each value through EncodeParam; the
    // swap can move base64 padding to a value's front, hence the '=' signs right after the field
    // names.
    EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), "AppName=J1bmU=S2VzdH&TongjiType===MQ");

    // the caller goes on with its own settings
    EXPECT_EQ(client.URL(), StatServiceUrl());
    EXPECT_EQ(client.Agent(), "Login agent");
    EXPECT_TRUE(client.Reference().isEmpty());
}

TEST_F(UsageReport, DefaultAgentOfAFreshClient)
{
    RawListener listener(RawListener::reply("HTTP/1.1 200 OK", ""));
    useService(listener.port());
    HttpClient client;
    SendUsageReport(client);
    ASSERT_EQ(listener.requests().size(), 1u);
    // The agent a fresh client sends when the caller sets none.
    EXPECT_NE(listener.requests().front().find("\r\nUser-Agent: Mozilla/4.0 (compatible; ICS)\r\n"),
              std::string::npos);
}

// Three failures in turn: a 500 status, a listener that never answers, and a closed port. None of
// them may throw, and none may create a log file.
TEST_F(UsageReport, EveryFailureIsSwallowedWithoutALogLine)
{
    const int logsBefore = logFileCount();
    {
        RawListener failing(RawListener::reply("HTTP/1.1 500 Internal Server Error", "no"));
        useService(failing.port());
        HttpClient client;
        EXPECT_NO_THROW(SendUsageReport(client));
        EXPECT_EQ(failing.requests().size(), 1u);
    }
    {
        // This listener gets an empty reply text; the client's 300 ms timeout keeps the wait
        // short.
        RawListener silent{std::string()};
        useService(silent.port());
        HttpClient client(300ms);
        EXPECT_NO_THROW(SendUsageReport(client));
    }
    {
        useService(zorvane::testing::closedLoopbackPort());
        HttpClient client;
        EXPECT_NO_THROW(SendUsageReport(client));
    }
    EXPECT_EQ(logFileCount(), logsBefore);
}

} // namespace
