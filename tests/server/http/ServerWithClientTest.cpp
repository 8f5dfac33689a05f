// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server against the client's own workers: zorvane-cli (the desktop client's
// network workers without the windows) logs in, searches, tries its luck, runs a
// powerful search over two result pages and fetches a detail page from the real server.

#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/http/ServerApp.h"
#include "server/storage/ConnectionPool.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// Runs the command-line client as a separate process against a live ServerApp, checking the server
// end to end. SetUp seeds the test database with thirteen 星河 names, twelve Silent.River names and
// one account, then starts the app. cli points the child process at this server through
// environment variables, feeds it stdin and collects its exit code and stdout. results adds --json
// and parses that output as an array. Each test then checks exit codes and the fields of the
// parsed results.
struct CliRun
{
    // Starts at -1, but cli always overwrites it with the child's exit code.
    int exitCode = -1;
    QByteArray output;
};

class ServerWithClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The inner block drops the pool and its connection before ServerApp is built on the
            // same database path.
            ConnectionPool pool(m_database.address());
            const auto connection = pool.acquire();
            Catalogue catalogue(*connection);
            for (int i = 0; i < 13; ++i) {
                Ed2kLink link;
                // Names run from [2000] to [2012]; for example, i = 3 gives
                // "[星河的归途][2003][1080p].mkv".
                link.name = "[星河的归途][" + std::to_string(2000 + i) + "][1080p].mkv";
                // Sizes are i + 1 MiB, so they range from 1048576 bytes for i = 0 up to 13 MiB for
                // i = 12.
                link.size = 1048576LL * (i + 1);
                // Thirty 'B's plus a two-digit index, so i = 3 ends in "B03" and i = 11 in "B11",
                // keeping all thirteen hashes 32 characters long and distinct.
                link.hash = std::string(30, 'B') + (i < 10 ? "0" : "") + std::to_string(i);
                catalogue.add(link);
            }
            for (int i = 0; i < 12; ++i) {
                Ed2kLink link;
                link.name = "Silent.River." + std::to_string(i) + ".avi";
                link.size = 734003200 + i;
                // Uses the same padding scheme with 'C', so these twelve hashes never collide with
                // the 星河 ones.
                link.hash = std::string(30, 'C') + (i < 10 ? "0" : "") + std::to_string(i);
                catalogue.add(link);
            }
            // This is the only account, and the login test uses it.
            Accounts(*connection).add("alice", "secret12");
        }
        ServerConfig config;
        // Both listeners get port 0, and cli reads the real service port and site root back from
        // m_app.
        config.servicePort = 0;
        config.sitePort = 0;
        config.databasePath = m_database.address();
        m_app = std::make_unique<ServerApp>(config);
        m_app->start();
    }

    CliRun cli(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZORVANE_SERVICE_URL"),
                           QStringLiteral("http://127.0.0.1:%1").arg(m_app->servicePort()));
        environment.insert(QStringLiteral("ZORVANE_SITE_URL"),
                           QString::fromStdString(m_app->siteRoot()));
        // Client state goes under the per-test temporary folder, so runs do not share it.
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           QString::fromStdString(m_folder.file("state")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZORVANE_CLI_PATH), arguments);
        process.write(input);
        // Closing stdin gives the client end of input right after the supplied bytes, or at once
        // when input is empty.
        process.closeWriteChannel();
        // On timeout the expectation fails and shows the command, but whatever exit code and
        // output exist are still returned.
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        return {process.exitCode(), process.readAllStandardOutput()};
    }

    QJsonArray results(const QStringList& arguments)
    {
        const CliRun run = cli(QStringList{QStringLiteral("--json")} + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // Output that is not a JSON array parses to an empty array, so size checks fail instead of
        // crashing.
        return QJsonDocument::fromJson(run.output).array();
    }

    TempFolder m_folder;
    TestDatabase m_database{"server.db"};
    std::unique_ptr<ServerApp> m_app;
};

TEST_F(ServerWithClientTest, LoginWithTheRightAndAWrongPassword)
{
    EXPECT_EQ(cli({QStringLiteral("login"), QStringLiteral("alice")}, "secret12\n").exitCode, 0);
    // A wrong password must give exit code 4, which is distinct from the 1 used for an empty
    // search.
    EXPECT_EQ(cli({QStringLiteral("login"), QStringLiteral("alice")}, "secret13\n").exitCode, 4);
}

TEST_F(ServerWithClientTest, NormalSearchAndTryYourLuck)
{
    const QJsonArray found = results({QStringLiteral("search"), QStringLiteral("星河")});
    ASSERT_EQ(found.size(), 13);
    for (const auto& item : found) {
        const QJsonObject result = item.toObject();
        EXPECT_TRUE(result[QStringLiteral("name")].toString().contains(QStringLiteral("星河")));
        EXPECT_TRUE(result[QStringLiteral("ed2k")].toString().startsWith(
            QStringLiteral("ed2k://|file|[星河的归途]")));
    }
    // lucky returns 20 of the 25 seeded links, without any query.
    EXPECT_EQ(results({QStringLiteral("lucky")}).size(), 20);
    EXPECT_EQ(cli({QStringLiteral("search"), QStringLiteral("nothing")}).exitCode, 1);
}

TEST_F(ServerWithClientTest, PowerfulSearchOverTwoPagesThenTheDetailPage)
{
    const QJsonArray found = results({QStringLiteral("power"), QStringLiteral("星河")});
    ASSERT_EQ(found.size(), 13); // ten on page 1, three on page 2
    const QString detailRoot = QString::fromStdString(m_app->siteRoot()) + QStringLiteral("/file/");
    for (const auto& item : found) {
        const QJsonObject result = item.toObject();
        EXPECT_TRUE(
            result[QStringLiteral("name")].toString().startsWith(QStringLiteral("[星河的归途]")));
        EXPECT_TRUE(result[QStringLiteral("url")].toString().startsWith(detailRoot));
        // Every 星河 size lies between 1 and 13 MiB, so the client is expected to print it in MB.
        EXPECT_TRUE(result[QStringLiteral("size")].toString().endsWith(QStringLiteral("MB")))
            << result[QStringLiteral("size")].toString().toStdString();
    }

    // The first result's site URL is passed to detail, which must resolve it to a single ed2k
    // link.
    const QString url = found.first().toObject()[QStringLiteral("url")].toString();
    const QJsonArray detail = results({QStringLiteral("detail"), url});
    ASSERT_EQ(detail.size(), 1);
    const QString ed2k = detail.first().toObject()[QStringLiteral("ed2k")].toString();
    EXPECT_TRUE(ed2k.startsWith(QStringLiteral("ed2k://|file|[星河的归途]"))) << ed2k.toStdString();
    EXPECT_TRUE(ed2k.endsWith(QStringLiteral("|/")));

    EXPECT_EQ(cli({QStringLiteral("power"), QStringLiteral("nothing here")}).exitCode, 1);
}

} // namespace
