// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-cli as a process against a scripted service and resource site on loopback:
// exit statuses, output lines and the JSON form.

#include <chrono>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "protocol/ParamEncoding.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"

using namespace zorvane::testkit;

namespace {

/// The form value the client sends for `text` ("=" and the like percent-escaped).
std::string formValue(const QString& text)
{
    // EncodeParam is applied first and its result is then percent-escaped. The handlers can then
    // find the value by searching the raw form body for "Value1=" followed by it.
    return QUrl::toPercentEncoding(EncodeParam(text)).toStdString();
}

/// A service reply for the result tools: duplicates by hash and size (the hash in
/// another letter case), the same hash with another size, sizes beyond 32 bits, a size
/// that is no number.
const char* const kToolsReply =
    R"([{"count":6},)"
    R"({"DIT_NAME":"Beta.mkv","DIT_ED2K":"ed2k://|file|Beta.mkv|734003200|AA01|/","DIT_SIZE":"734003200"},)"
    R"({"DIT_NAME":"alpha.avi","DIT_ED2K":"ed2k://|file|alpha.avi|1536|BB02|/","DIT_SIZE":1536},)"
    R"({"DIT_NAME":"Gamma 电影.mkv","DIT_ED2K":"ed2k://|file|g.mkv|4831838208|CC03|/","DIT_SIZE":"4831838208"},)"
    R"({"DIT_NAME":"Beta copy.mkv","DIT_ED2K":"ed2k://|file|b.mkv|734003200|aa01|/","DIT_SIZE":"734003200"},)"
    R"({"DIT_NAME":"delta.iso","DIT_ED2K":"ed2k://|file|delta.iso|0|DD04|/","DIT_SIZE":"unknown"},)"
    R"({"DIT_NAME":"gamma small","DIT_ED2K":"ed2k://|file|g|1024|CC03|/","DIT_SIZE":"1024"}])";

/// The one result page of the powerful search for "tools": a detail page twice.
std::string toolsPage(const std::string& root)
{
    // Five cells in three rows. "Beta again" links to /file/1 like "Beta.mkv", so a uniqueness
    // test by detail page drops it. The sizes are the site's text labels, which the client parses
    // for sorting, filtering and bytes.
    return resultPage({{{"Beta.mkv", root + "/file/1", "文件大小：700 MB"},
                        {"alpha.avi", root + "/file/2", "文件大小：1.50 KB"}},
                       {{"Gamma 电影.mkv", root + "/file/3", "文件大小：4.50 GB"},
                        {"Beta again", root + "/file/1", "文件大小：700 MB"}},
                       {{"gamma small", root + "/file/5", "文件大小：1024 Bytes"}}});
}

/// A reply of 20,000 elements that are no resource, about 40 KB: "[{},0,0,…]".
std::string junkReply()
{
    // An empty object followed by 20,000 zeros. "[{}" plus 20,000 copies of ",0" plus "]" comes to
    // 40,004 bytes.
    std::string reply = "[{}";
    for (int i = 0; i < 20000; ++i) {
        reply += ",0";
    }
    return reply + "]";
}

/// A reply of 1,500 resources, more than the client reads.
std::string manyReply()
{
    // The count element comes first, then r1 to r1500, each with a size text equal to its index.
    // The flood test expects r1000 as the last line printed.
    std::string reply = R"([{"count":1500})";
    for (int i = 1; i <= 1500; ++i) {
        const std::string n = std::to_string(i);
        reply += R"(,{"DIT_NAME":"r)" + n + R"(","DIT_ED2K":"ed2k://|file|r|)" + n +
                 R"(|A|/","DIT_SIZE":")" + n + R"("})";
    }
    return reply + "]";
}

/// A result page of 1 MiB whose result table is nothing but empty cells.
std::string emptyCellsPage()
{
    // One real cell comes first, so the first output line must contain "first" even though floods
    // of empty cells follow it.
    std::string page = resultPage({{{"first", "http://detail/1", "文件大小：1 KB"}}});
    // Only its size is used: 1,048,576 bytes.
    const std::string cells = std::string(1 << 20, ' ');
    std::string flood;
    flood.reserve(cells.size());
    // Appends the 9-byte "<td></td>" while another still fits below 1 MiB. That gives 116,508
    // cells and 1,048,572 bytes.
    while (flood.size() + 9 < cells.size()) {
        flood += "<td></td>";
    }
    // Inserted before the first "</tr>", so all the empty cells join the first row after the
    // "first" cell.
    const std::size_t end = page.find("</tr>");
    return page.insert(end, flood);
}

/// A reply of a byte every 50 ms for about ten seconds: never stalled, long unfinished.
void trickle(httplib::Response& res)
{
    // The offset and length are ignored. Each call sleeps 50 ms and writes one byte. The reply
    // never ends by itself: it stops only when a write fails and the provider returns false.
    res.set_content_provider(200, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.write("x", 1);
    });
}

/// Peak resident memory of the largest child process ended so far, in MiB.
long childPeakMiB()
{
    // RUSAGE_CHILDREN covers only children already waited for, and ru_maxrss is the largest of
    // them, in kilobytes on Linux. Dividing by 1024 gives MiB, so 51,200 gives 50.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

/// One server playing the maker's services and the resource site.
class World
{
public:
    World()
    {
        // The service search branches on the raw body. An empty Value1 or "ab" gives the
        // two-result reply that "search a b" and "lucky" expect, and any value not listed gives
        // count 0.
        m_server.Post("/PellowinSearch", [](const httplib::Request& req, httplib::Response& res) {
            const std::string value = req.get_param_value("Value1");
            std::string reply = "[{\"count\":0}]";
            if (req.body.find("Value1=" + formValue("ab")) != std::string::npos || value.empty()) {
                reply =
                    R"([{"count":2},{"DIT_NAME":"第一 one","DIT_ED2K":"ed2k://|file|one|1536|A|/","DIT_SIZE":"1536"},)"
                    R"({"DIT_NAME":"two","DIT_ED2K":"ed2k://|file|two|9|B|/","DIT_SIZE":9}])";
            } else if (req.body.find("Value1=" + formValue("broken")) != std::string::npos) {
                // A reply that is no JSON, which the client reports as a malformed reply with exit
                // 3.
                reply = "not json";
            } else if (req.body.find("Value1=" + formValue("busy")) != std::string::npos) {
                // The body stays the empty-result JSON; only the status of 503 should make the
                // client fail with exit 3.
                res.status = 503;
            } else if (req.body.find("Value1=" + formValue("spent")) != std::string::npos) {
                res.status = 429; // the address's daily number of results is used up
                reply = R"([{"count":0,"error":"the daily number of results is used up"}])";
            } else if (req.body.find("Value1=" + formValue("tools")) != std::string::npos) {
                reply = kToolsReply;
            } else if (req.body.find("Value1=" + formValue("junk")) != std::string::npos) {
                reply = junkReply();
            } else if (req.body.find("Value1=" + formValue("many")) != std::string::npos) {
                reply = manyReply();
            } else if (req.body.find("Value1=" + formValue("trickle")) != std::string::npos) {
                // trickle installs its own content provider. Returning here keeps set_content from
                // replacing it.
                trickle(res);
                return;
            }
            res.set_content(reply, "application/json; charset=utf-8");
        });
        // The statistics post is answered "OK" whatever it holds.
        m_server.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        m_server.Post("/Login", [](const httplib::Request& req, httplib::Response& res) {
            // A body that starts with the user name "slow" trickles, whatever password follows.
            if (req.body.find("UserName=" + EncodeParam("slow").toStdString()) == 0) {
                trickle(res);
                return;
            }
            // Only this exact body is known. The trimming case passes " user " and " s3cret \r\n",
            // and it succeeds only if the client sends this same body.
            const bool known = req.body == "UserName=" + EncodeParam("user").toStdString() +
                                               "&Password=" + EncodeParam("s3cret").toStdString();
            // LoginState 0 is what the LoginRefused case turns into exit code 4.
            res.set_content(known ? R"({"LoginState":1})" : R"({"LoginState":0})", "text/plain");
        });
        // Site search: a request without "page" gets the first page with the count, and a request
        // with it gets a result page. this is captured so links can use the live root.
        m_server.Get("/s.php", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string w = req.get_param_value("w");
            std::string page;
            if (w == "tools") {
                page = req.has_param("page") ? toolsPage(root()) : firstPage("5");
            } else if (w == "zero") {
                page = zeroResultPage();
            } else if (w == "broken") {
                res.status = 500;
            } else if (w == "flood") {
                // flood: a count of 20 on the first page, then the 1 MiB empty-cell page for every
                // result page asked for.
                page = req.has_param("page") ? emptyCellsPage() : firstPage("20");
            } else if (!req.has_param("page")) {
                page = firstPage("2");
            } else {
                // Any other word: a count of 2, then two cells. The first is named "电影 " plus the
                // word. The second holds a tab, which the text output prints as a space and JSON
                // keeps.
                page = resultPage({{{"电影 " + w, root() + "/file/1", "文件大小：1.25 GB"},
                                    {"tab\tname", root() + "/file/2", "文件大小：3 KB"}}});
            }
            res.set_content(page, "text/html; charset=utf-8");
        });
        // /file/1 holds an ed2k link, /file/2 is the refusal page and /file/3 has no link. No
        // handler serves /missing, which the DetailUnreadable case relies on.
        m_server.Get("/file/1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(detailPage(R"(<a href="ed2k://|file|a.avi|100|ABC|/">a</a>)"),
                            "text/html; charset=utf-8");
        });
        m_server.Get("/file/2", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(refusalPage(), "text/html; charset=utf-8");
        });
        m_server.Get("/file/3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(detailPage("<p>no link</p>"), "text/html; charset=utf-8");
        });
        // Started only after every handler is registered, so no request can arrive at a half-built
        // server.
        m_server.start();
    }

    // root() is the std::string form for building links. server().root() is the QByteArray handed
    // to the CLI as its roots.
    std::string root() const { return m_server.root().toStdString(); }
    ScriptedServer& server() { return m_server; }

private:
    ScriptedServer m_server;
};

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the real zorvane-cli with the system environment plus extraEnvironment. The two root
// variables are inserted last, so they override extras of the same name. The input is written to
// stdin and the channel closed, so a password read sees end of input after it.
CliRun runCli(const QStringList& arguments, const QByteArray& serviceRoot,
              const QByteArray& siteRoot, const QByteArray& input = QByteArray(),
              const std::map<QString, QString>& extraEnvironment = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : extraEnvironment) {
        environment.insert(name, value);
    }
    environment.insert("ZORVANE_SERVICE_URL", QString::fromUtf8(serviceRoot));
    environment.insert("ZORVANE_SITE_URL", QString::fromUtf8(siteRoot));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVANE_CLI_PATH), arguments);
    // EXPECT rather than ASSERT: the test goes on and compares whatever was read.
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    // A crash or kill reports -1 rather than a misleading exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

struct CliCase
{
    const char* name;
    QStringList arguments; ///< "{root}" stands for the server's root
    QByteArray input;
    int exitCode;
    QString out; ///< exact standard output; "{root}" as above
    bool errEmpty;
};

// Gives gtest the case's name instead of a dump of its bytes.
void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.name;
}

class Cli : public ::testing::TestWithParam<CliCase>
{};

TEST_P(Cli, AnswersWithStatusAndOutput)
{
    // Each case gets a fresh World on its own port. "{root}" is therefore filled in both in the
    // arguments and in the expected output.
    World world;
    const QString root = QString::fromStdString(world.root());
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings("{root}", root);
    const CliRun run =
        runCli(arguments, world.server().root(), world.server().root(), GetParam().input);

    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out, QString(GetParam().out).replace("{root}", root));
    EXPECT_EQ(run.err.isEmpty(), GetParam().errEmpty) << run.err.toStdString();
}

// Exit codes across the cases: 0 success, 1 nothing found or no link, 2 bad usage, 3 no usable
// answer, 4 refused. Lines are tab-separated: name, size, ed2k address, detail address. For
// example 1536 bytes prints as "1.50 KB" and 9 as "9 Byte(s)".
INSTANTIATE_TEST_SUITE_P(
    Commands, Cli,
    ::testing::Values(
        CliCase{"SearchRemovesBlanks",
                {"search", "a", " b "},
                {},
                0,
                "第一 one\t1.50 KB\ted2k://|file|one|1536|A|/\t\ntwo\t9 "
                "Byte(s)\ted2k://|file|two|9|B|/\t\n",
                true},
        CliCase{"SearchNothingFound", {"search", "nothing"}, {}, 1, "", true},
        CliCase{"SearchUnexpectedReply", {"search", "broken"}, {}, 3, "", false},
        CliCase{"SearchServiceUnavailable", {"search", "busy"}, {}, 3, "", false},
        CliCase{"SearchDailyBudgetUsedUp", {"search", "spent"}, {}, 4, "", false},
        CliCase{"Lucky",
                {"lucky"},
                {},
                0,
                "第一 one\t1.50 KB\ted2k://|file|one|1536|A|/\t\ntwo\t9 "
                "Byte(s)\ted2k://|file|two|9|B|/\t\n",
                true},
        CliCase{"PowerPrintsEveryResult",
                {"power", " movie "},
                {},
                0,
                "电影 movie\t1.25 GB\t\t{root}/file/1\ntab name\t3 KB\t\t{root}/file/2\n",
                true},
        CliCase{"DoubleDashEndsOptions",
                {"power", "--", "-x"},
                {},
                0,
                "电影 -x\t1.25 GB\t\t{root}/file/1\ntab name\t3 KB\t\t{root}/file/2\n",
                true},
        CliCase{"PowerNothingFound", {"power", "zero"}, {}, 1, "", true},
        CliCase{"PowerFailure", {"power", "broken"}, {}, 3, "", false},
        CliCase{"DetailPrintsTheAddress",
                {"detail", "{root}/file/1"},
                {},
                0,
                "ed2k://|file|a.avi|100|ABC|/\n",
                true},
        CliCase{"DetailRefused", {"detail", "{root}/file/2"}, {}, 4, "", false},
        CliCase{"DetailWithoutLink", {"detail", "{root}/file/3"}, {}, 1, "", false},
        CliCase{"DetailUnreadable", {"detail", "{root}/missing"}, {}, 3, "", false},
        CliCase{"LoginSucceeds", {"login", "user"}, "s3cret\n", 0, "login succeeded\n", true},
        CliCase{"LoginTrimsLikeTheWindow",
                {"login", " user "},
                " s3cret \r\n",
                0,
                "login succeeded\n",
                true},
        CliCase{"LoginRefused", {"login", "user"}, "wrong\n", 4, "", false},
        CliCase{"LoginWithoutPassword", {"login", "user"}, "", 2, "", false},
        CliCase{
            "LoginJson", {"--json", "login", "user"}, "s3cret", 0, "{\"success\":true}\n", true},
        CliCase{"NoCommand", {}, {}, 2, "", false},
        CliCase{"UnknownCommand", {"fetch"}, {}, 2, "", false},
        CliCase{"UnknownOption", {"--verbose", "lucky"}, {}, 2, "", false},
        CliCase{"SearchWithoutKeywords", {"search"}, {}, 2, "", false},
        CliCase{"DetailTakesOneAddress", {"detail", "a", "b"}, {}, 2, "", false},
        CliCase{"PasswordNeverOnTheCommandLine", {"login", "user", "s3cret"}, {}, 2, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields per result are name, size, ed2k and url. A power result has an empty ed2k and its detail
// page as url.
TEST(CliJson, PowerResultsFormOneArray)
{
    World world;
    const CliRun run =
        runCli({"--json", "power", "movie"}, world.server().root(), world.server().root());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    const QJsonArray results = document.array();
    ASSERT_EQ(results.size(), 2);
    const QJsonObject first = results[0].toObject();
    EXPECT_EQ(first["name"].toString(), QStringLiteral(u"电影 movie"));
    EXPECT_EQ(first["size"].toString(), "1.25 GB");
    EXPECT_EQ(first["ed2k"].toString(), "");
    EXPECT_EQ(first["url"].toString(), QString::fromStdString(world.root() + "/file/1"));
    // The tab that the text output turns into a space stays in the JSON name.
    EXPECT_EQ(results[1].toObject()["name"].toString(), "tab\tname") << "kept as is in JSON";
}

// Both commands give exit 1 and a JSON array even when nothing was found, so a reader of --json
// always gets valid JSON.
TEST(CliJson, EmptyResultsGiveAnEmptyArray)
{
    World world;
    for (const QStringList& arguments :
         {QStringList{"--json", "power", "zero"}, QStringList{"--json", "search", "x"}}) {
        const CliRun run = runCli(arguments, world.server().root(), world.server().root());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "[]\n");
    }
}

// --json placed after the command works as well as before it.
TEST(CliJson, SearchResultsCarryTheirAddresses)
{
    World world;
    const CliRun run =
        runCli({"search", "--json", "ab"}, world.server().root(), world.server().root());
    ASSERT_EQ(run.exitCode, 0);
    const QJsonArray results = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].toObject()["ed2k"].toString(), "ed2k://|file|two|9|B|/");
    EXPECT_EQ(results[1].toObject()["size"].toString(), "9 Byte(s)");
}

/// A failure's message names what failed and why, from the worker's own message record
/// (never from a log file).
struct FailureCase
{
    const char* name;
    QStringList arguments;
    bool unreachable; ///< against a closed port instead of the loopback world
    int exitCode;
    QStringList mentions; ///< texts standard error must hold
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(CliFailure, NamesItsReason)
{
    World world;
    // An unreachable case uses refusedRoot() for both roots. The World still starts but gets no
    // request.
    const QByteArray root = GetParam().unreachable ? refusedRoot() : world.server().root();
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings(QStringLiteral("{root}"), QString::fromUtf8(root));
    // "s3cret\n" goes to stdin in every case, so a login case reaches the service instead of
    // failing for a missing password.
    const CliRun run = runCli(arguments, root, root, "s3cret\n");
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    // A failure prints nothing on standard output, only its reason on standard error.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    for (const QString& text : GetParam().mentions) {
        EXPECT_TRUE(run.err.contains(text))
            << "missing " << text.toStdString() << " in " << run.err.toStdString();
    }
}

// The mentions name the service, the kind of failure and the request address. For the site this
// includes the query, as in "/s.php?w=broken&order=0".
INSTANTIATE_TEST_SUITE_P(
    Reasons, CliFailure,
    ::testing::Values(
        FailureCase{"SearchRefusedConnection",
                    {"search", "ab"},
                    true,
                    3,
                    {"search service", "cannot connect", "refused", "/PellowinSearch"}},
        FailureCase{"LuckyRefusedConnection", {"lucky"}, true, 3, {"cannot connect"}},
        FailureCase{"SearchStatus503", {"search", "busy"}, false, 3, {"HTTP status", "503"}},
        FailureCase{"SearchMalformedReply", {"search", "broken"}, false, 3, {"malformed reply"}},
        FailureCase{"SearchDailyBudget", {"search", "spent"}, false, 4, {"refused", "429"}},
        FailureCase{"PowerStatus500",
                    {"power", "broken"},
                    false,
                    3,
                    {"powerful search", "HTTP status", "500", "/s.php?w=broken&order=0"}},
        FailureCase{"PowerRefusedConnection", {"power", "ab"}, true, 3, {"cannot connect"}},
        FailureCase{
            "DetailRefusalPage", {"detail", "{root}/file/2"}, false, 4, {"detail page", "refused"}},
        FailureCase{"LoginServiceUnreachable",
                    {"login", "user"},
                    true,
                    3,
                    {"login service", "cannot connect", "/Login"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Floods ------------------------------------------------------------------------

TEST(CliFlood, PagesOfEmptyCellsGiveFiftyResultsEach)
{
    World world;
    const CliRun run = runCli({"power", "flood"}, world.server().root(), world.server().root());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The 1 MiB page's cells all look like results. 100 lines from two result pages means the
    // client keeps at most 50 per page.
    EXPECT_EQ(lines.size(), 100) << "two pages of at most 50";
    EXPECT_TRUE(lines.front().contains(QStringLiteral("first"))) << lines.front().toStdString();
    // ru_maxrss is the largest child so far in this test process, not necessarily this run, so the
    // 100 MiB bound holds for every earlier child too.
    std::cout << "zorvane-cli on two 1 MiB pages of empty cells: peak " << childPeakMiB()
              << " MiB (largest child so far)\n";
    // Under AddressSanitizer memory figures say nothing of what the program keeps.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(childPeakMiB(), 100);
#endif
}

TEST(CliFlood, ServiceRepliesThatFlood)
{
    World world;
    // Nothing but elements that are no resource: a failure, not 20,000 empty lines.
    const CliRun junk = runCli({"search", "junk"}, world.server().root(), world.server().root());
    // Elements that are no resource count as a malformed reply: exit 3 and nothing on standard
    // output.
    EXPECT_EQ(junk.exitCode, 3) << junk.err.toStdString();
    EXPECT_TRUE(junk.out.isEmpty());
    EXPECT_TRUE(junk.err.contains(QStringLiteral("malformed reply"))) << junk.err.toStdString();
    // More resources than the service ever sends: the first 1,000.
    const CliRun many = runCli({"search", "many"}, world.server().root(), world.server().root());
    EXPECT_EQ(many.exitCode, 0) << many.err.toStdString();
    const QStringList lines = many.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The reply holds 1,500 resources; the client prints 1,000 of them, in order, so the last line
    // starts with "r1000".
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("r1000"))) << lines.back().toStdString();
}

TEST(CliDeadline, ATricklingServiceIsGivenUpAfterTheDeadline)
{
    // The deadline is shortened for the test: 60 s for replies and 30 s for the login
    // otherwise.
    World world;
    // The deadline reaches the CLI through extraEnvironment as 800 ms, so each trickling reply
    // ends the run in well under a second of waiting.
    const std::map<QString, QString> shortDeadline{
        {QStringLiteral("ZORVANE_REQUEST_DEADLINE_MS"), QStringLiteral("800")}};
    const CliRun search = runCli({"search", "trickle"}, world.server().root(),
                                 world.server().root(), QByteArray(), shortDeadline);
    EXPECT_EQ(search.exitCode, 3) << search.err.toStdString();
    // The message names the deadline in milliseconds, taken from the variable.
    EXPECT_TRUE(search.err.contains(QStringLiteral("took longer than 800 ms")))
        << search.err.toStdString();
    const CliRun login = runCli({"login", "slow"}, world.server().root(), world.server().root(),
                                "s3cret\n", shortDeadline);
    EXPECT_EQ(login.exitCode, 3) << login.err.toStdString();
    // The login fails with 3 and names the login service, as a search would name its own.
    EXPECT_TRUE(login.err.contains(QStringLiteral("login service"))) << login.err.toStdString();
}

TEST(CliProcess, HelpDocumentsTheCommands)
{
    // Port 1 on loopback has no listener here; --help must answer without any request.
    const CliRun run = runCli({"--help"}, "http://127.0.0.1:1", "http://127.0.0.1:1");
    EXPECT_EQ(run.exitCode, 0);
    // Each command, both options and the exit-code section must appear in the help text.
    for (const char* word :
         {"search", "lucky", "power", "detail", "login", "send", "--send", "--json", "Exit"}) {
        EXPECT_TRUE(run.out.contains(word)) << word;
    }
}

// --- The result tools: (options, input, expected lines) ---

/// The lines a result prints, by a short name: the "tools" search reply (s...) and the
/// "tools" powerful search page (p...).
QString toolLine(const std::string& id, const QString& root)
{
    // Search lines show a size computed from bytes with two decimals: 734003200 is 700 × 1048576,
    // shown as "700.00 MB". Power lines keep the site's text, such as "700 MB" or "1024 Bytes".
    // delta's size "unknown" prints as "0 Byte(s)".
    static const std::map<std::string, QString> lines{
        {"sBeta", "Beta.mkv\t700.00 MB\ted2k://|file|Beta.mkv|734003200|AA01|/\t"},
        {"sAlpha", "alpha.avi\t1.50 KB\ted2k://|file|alpha.avi|1536|BB02|/\t"},
        {"sGamma", "Gamma 电影.mkv\t4.50 GB\ted2k://|file|g.mkv|4831838208|CC03|/\t"},
        {"sBetaCopy", "Beta copy.mkv\t700.00 MB\ted2k://|file|b.mkv|734003200|aa01|/\t"},
        {"sDelta", "delta.iso\t0 Byte(s)\ted2k://|file|delta.iso|0|DD04|/\t"},
        {"sGammaSmall", "gamma small\t1.00 KB\ted2k://|file|g|1024|CC03|/\t"},
        {"lOne", "第一 one\t1.50 KB\ted2k://|file|one|1536|A|/\t"},
        {"lTwo", "two\t9 Byte(s)\ted2k://|file|two|9|B|/\t"},
        {"pBeta", "Beta.mkv\t700 MB\t\t{root}/file/1"},
        {"pAlpha", "alpha.avi\t1.50 KB\t\t{root}/file/2"},
        {"pGamma", "Gamma 电影.mkv\t4.50 GB\t\t{root}/file/3"},
        {"pBetaAgain", "Beta again\t700 MB\t\t{root}/file/1"},
        {"pGammaSmall", "gamma small\t1024 Bytes\t\t{root}/file/5"},
    };
    // at() throws for an unknown id, which fails the test instead of silently expecting nothing.
    return QString(lines.at(id)).replace("{root}", root) + '\n';
}

// Sizes use binary units and both bounds are inclusive. "700M" is 734003200, so Beta passes; "1K"
// is 1024 and "4.5G" is 4831838208. A result whose size is no number is excluded by any size
// bound. Contains ignores case and full-width forms.
struct ToolCase
{
    const char* name;
    QStringList arguments;             ///< options and command
    std::vector<std::string> expected; ///< toolLine names, in order
    int exitCode;
    const char* errorNames = nullptr; ///< a bad value: standard error names this option
};

void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliTools : public ::testing::TestWithParam<ToolCase>
{};

TEST_P(CliTools, SelectAndOrderTheResults)
{
    World world;
    const QString root = QString::fromStdString(world.root());
    const CliRun run = runCli(GetParam().arguments, world.server().root(), world.server().root());

    QString expected;
    for (const std::string& id : GetParam().expected) {
        expected += toolLine(id, root);
    }
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out, expected);
    // With errorNames set, standard error must name that option. Without it, standard error must
    // be empty.
    if (GetParam().errorNames != nullptr) {
        EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().errorNames)))
            << run.err.toStdString();
    } else {
        EXPECT_EQ(run.err, QString());
    }
}

// Unique keys on hash, ignoring letter case, plus size: BetaCopy (aa01, same size) goes, and
// GammaSmall (CC03, other size) stays. Size sort puts the largest first, keeps equal sizes in
// reply order and puts unknown last. Name sort puts "Beta copy" before "Beta.mkv", and "电影" sorts
// as pinyin. In AllTogether, unique and 4G drop BetaCopy, Gamma and Delta, leaving three for the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Options, CliTools,
    ::testing::Values(
        // search: the service reply in its order, then each tool
        ToolCase{"SearchAsItComes",
                 {"search", "tools"},
                 {"sBeta", "sAlpha", "sGamma", "sBetaCopy", "sDelta", "sGammaSmall"},
                 0},
        ToolCase{"SearchUniqueByHashAndSize",
                 {"--unique", "search", "tools"},
                 {"sBeta", "sAlpha", "sGamma", "sDelta", "sGammaSmall"},
                 0},
        ToolCase{"SearchSortBySizeLargestFirstUnknownLast",
                 {"--sort", "size", "search", "tools"},
                 {"sGamma", "sBeta", "sBetaCopy", "sAlpha", "sGammaSmall", "sDelta"},
                 0},
        ToolCase{"SearchSortByNameIgnoringCase",
                 {"search", "tools", "--sort=name"},
                 // "电影" sorts as its pinyin "dianying", before "small"
                 {"sAlpha", "sBetaCopy", "sBeta", "sDelta", "sGamma", "sGammaSmall"},
                 0},
        ToolCase{"SearchMinSize",
                 {"--min-size", "700M", "search", "tools"},
                 {"sBeta", "sGamma", "sBetaCopy"},
                 0},
        ToolCase{
            "SearchMaxSizeInclusive", {"--max-size", "1K", "search", "tools"}, {"sGammaSmall"}, 0},
        ToolCase{"SearchSizeRangeInclusive",
                 {"--min-size", "1025", "--max-size", "4.5G", "search", "tools"},
                 {"sBeta", "sAlpha", "sGamma", "sBetaCopy"},
                 0},
        ToolCase{"SearchContainsIgnoringCase",
                 {"--contains", "BETA", "search", "tools"},
                 {"sBeta", "sBetaCopy"},
                 0},
        ToolCase{"SearchContainsChinese", {"--contains=电影", "search", "tools"}, {"sGamma"}, 0},
        ToolCase{"SearchContainsIgnoringWidth",
                 {"--contains", "ｂｅｔａ", "search", "tools"},
                 {"sBeta", "sBetaCopy"},
                 0},
        ToolCase{"SearchLimit", {"--limit", "2", "search", "tools"}, {"sBeta", "sAlpha"}, 0},
        ToolCase{
            "SearchAllTogether",
            {"--unique", "--sort", "size", "--limit", "3", "--max-size", "4G", "search", "tools"},
            {"sBeta", "sAlpha", "sGammaSmall"},
            0},
        ToolCase{"SearchNothingLeft", {"--contains", "zzz", "search", "tools"}, {}, 1},
        ToolCase{"LuckySortAndLimit", {"lucky", "--sort", "size", "--limit", "1"}, {"lOne"}, 0},
        ToolCase{"LuckyContains", {"lucky", "--contains", "TWO"}, {"lTwo"}, 0},
        // power: the result page in its order, then each tool
        ToolCase{"PowerAsItComes",
                 {"power", "tools"},
                 {"pBeta", "pAlpha", "pGamma", "pBetaAgain", "pGammaSmall"},
                 0},
        ToolCase{"PowerUniqueByDetailPage",
                 {"--unique", "power", "tools"},
                 {"pBeta", "pAlpha", "pGamma", "pGammaSmall"},
                 0},
        ToolCase{"PowerSortBySize",
                 {"--sort", "size", "power", "tools"},
                 {"pGamma", "pBeta", "pBetaAgain", "pAlpha", "pGammaSmall"},
                 0},
        ToolCase{"PowerSortByName",
                 {"--sort", "name", "power", "tools"},
                 {"pAlpha", "pBetaAgain", "pBeta", "pGamma", "pGammaSmall"},
                 0},
        ToolCase{"PowerSizeFromTheSizeText",
                 {"--min-size", "1K", "--max-size", "1.5K", "power", "tools"},
                 {"pAlpha", "pGammaSmall"},
                 0},
        ToolCase{"PowerContainsAndLimit",
                 {"--contains", "beta", "--limit", "1", "power", "tools"},
                 {"pBeta"},
                 0},
        // bad values: exit 2, nothing printed, the option named
        ToolCase{"BadSort", {"--sort", "colour", "search", "tools"}, {}, 2, "--sort"},
        ToolCase{"BadMinSize", {"--min-size", "7X", "search", "tools"}, {}, 2, "--min-size"},
        ToolCase{"NegativeMaxSize", {"--max-size=-1", "power", "tools"}, {}, 2, "--max-size"},
        ToolCase{"FractionOfAByte", {"--max-size", "1.5", "search", "tools"}, {}, 2, "--max-size"},
        ToolCase{"ZeroLimit", {"--limit", "0", "search", "tools"}, {}, 2, "--limit"},
        ToolCase{"WordLimit", {"--limit", "ten", "lucky"}, {}, 2, "--limit"},
        ToolCase{"MissingValue", {"lucky", "--contains"}, {}, 2, "--contains"},
        ToolCase{"RangeUpsideDown",
                 {"--min-size", "2G", "--max-size", "1G", "search", "tools"},
                 {},
                 2,
                 "--min-size"},
        ToolCase{"NotForDetail", {"--sort", "size", "detail", "x"}, {}, 2, "--sort"}),
    [](const auto& info) { return std::string(info.param.name); });

// bytes is a JSON number whether the reply gave the size as a number or as text. It may exceed 32
// bits, and a size that is no number gives null.
TEST(CliJson, BytesOfEveryResult)
{
    World world;
    const auto bytesOf = [&world](const QStringList& arguments) {
        const CliRun run = runCli(arguments, world.server().root(), world.server().root());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        std::vector<std::pair<QString, QJsonValue>> bytes;
        for (const QJsonValue& element : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
            bytes.emplace_back(element["name"].toString(), element["bytes"]);
        }
        return bytes;
    };
    const auto search = bytesOf({"--json", "search", "tools"});
    ASSERT_EQ(search.size(), 6u);
    EXPECT_EQ(search[0].second.toInteger(), 734003200);
    EXPECT_EQ(search[1].second.toInteger(), 1536); // a JSON number in the reply
    EXPECT_EQ(search[2].second.toInteger(), 4831838208LL) << "beyond 32 bits";
    EXPECT_TRUE(search[4].second.isNull()) << "a size that is no number";
    // QJsonValue stores every JSON number as a double, so isDouble tells a number from a text.
    EXPECT_TRUE(search[0].second.isDouble()) << "a number, not a text";

    // Power bytes come from the size text. Sorted by size, index 0 is Gamma's "4.50 GB", that is
    // 4.5 × 1073741824.
    const auto power = bytesOf({"--json", "--sort", "size", "power", "tools"});
    ASSERT_EQ(power.size(), 5u);
    EXPECT_EQ(power[0].first, QStringLiteral(u"Gamma 电影.mkv"));
    EXPECT_EQ(power[0].second.toInteger(), 4831838208LL); // "4.50 GB"
    EXPECT_EQ(power[3].second.toInteger(), 1536);         // "1.50 KB"
    EXPECT_EQ(power[4].second.toInteger(), 1024);         // "1024 Bytes"
}

TEST(CliJson, PowerBytesFromTheSizeTextAndNoneForDetail)
{
    World world;
    const CliRun run =
        runCli({"--json", "power", "movie"}, world.server().root(), world.server().root());
    const QJsonArray results = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 2);
    // 1.25 × 1073741824 = 1342177280, and 3 × 1024 = 3072.
    EXPECT_EQ(results[0].toObject()["bytes"].toInteger(), 1342177280); // "1.25 GB"
    EXPECT_EQ(results[1].toObject()["bytes"].toInteger(), 3072);       // "3 KB"

    const CliRun detail =
        runCli({"--json", "detail", QString::fromStdString(world.root()) + "/file/1"},
               world.server().root(), world.server().root());
    const QJsonArray answer = QJsonDocument::fromJson(detail.out.toUtf8()).array();
    ASSERT_EQ(answer.size(), 1);
    // A detail answer still carries the bytes key, set to null, so every JSON result has the same
    // fields.
    EXPECT_TRUE(answer[0].toObject().contains("bytes"));
    EXPECT_TRUE(answer[0].toObject()["bytes"].isNull());
}

// ---- Handing links to the download tool ------------------------------------------------

/// The desktop client's settings in a folder of the test's own, with the user's own
/// command chosen as download tool: a program that records each run's arguments and
/// ends with status 3 (saying why) for links whose name holds "refuse".
class SendTool
{
public:
    // The script fails with status 3 and a reason for any link containing "refuse". Otherwise it
    // counts the existing run files and writes its first argument to run0, run1 and so on, one
    // file per run.
    SendTool()
    {
        // The program's name holds a space, so it works only if the CLI keeps the quoted path as
        // one word.
        const QString program = m_dir.filePath("add link");
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "case \"$1\" in *refuse*) echo \"not this one\" >&2; exit 3;; esac\n"
                     "n=$(ls \"$(dirname \"$0\")\" | grep -c '^run')\n"
                     "printf '%s' \"$1\" > \"$(dirname \"$0\")/run$n\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QDir().mkpath(configHome() + "/zorvane"));
        QFile settings(configHome() + "/zorvane/zorvane.conf");
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        // Writes command="\"<path>\" %u" into the ini-style file: the path in quotes, then %u for
        // the link.
        settings.write(QStringLiteral("[downloadTool]\nkind=command\ncommand=\"\\\"%1\\\" %u\"\n")
                           .arg(program)
                           .toUtf8());
    }
    QString configHome() const { return m_dir.filePath("config"); }
    /// The link of every run, in order.
    QStringList received() const
    {
        // Reads run0, run1, … and stops at the first file that cannot be opened, so gaps end the
        // list.
        QStringList links;
        for (int n = 0;; ++n) {
            QFile file(m_dir.filePath(QStringLiteral("run%1").arg(n)));
            if (!file.open(QIODevice::ReadOnly)) {
                return links;
            }
            links << QString::fromUtf8(file.readAll());
        }
    }

private:
    QTemporaryDir m_dir;
};

struct SendCase
{
    const char* name;
    QStringList arguments;
    int exitCode;
    QString out;
    QStringList received; ///< the links the tool got, in order
    QString errHolds;     ///< empty: nothing on standard error
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliSend : public ::testing::TestWithParam<SendCase>
{};

TEST_P(CliSend, HandsOverWhatTheToolTakes)
{
    World world;
    const SendTool tool;
    // XDG_CONFIG_HOME points the CLI at this test's settings folder, so it finds the command
    // chosen above.
    const CliRun run = runCli(GetParam().arguments, world.server().root(), world.server().root(),
                              {}, {{QStringLiteral("XDG_CONFIG_HOME"), tool.configHome()}});
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out,
              QString(GetParam().out).replace("{root}", QString::fromStdString(world.root())));
    EXPECT_EQ(tool.received(), GetParam().received);
    if (GetParam().errHolds.isEmpty()) {
        EXPECT_EQ(run.err, QString());
    } else {
        EXPECT_TRUE(run.err.contains(GetParam().errHolds)) << run.err.toStdString();
    }
}

// kRefused contains "refuse", so the tool fails for it. kShelly holds shell syntax, and since the
// expected link list equals it exactly, it must reach the tool as one unaltered argument.
const QString kOne = "ed2k://|file|one|1536|A|/";
const QString kTwo = "ed2k://|file|two|9|B|/";
const QString kRefused = "ed2k://|file|please refuse|1|C|/";
const QString kShelly = "ed2k://|file|a;touch /tmp/zorvane-pwned $(id)|1|D|/";

// One refused link gives exit 4 while the others are still sent and printed. A link that is no
// ed2k address fails with 2 before any run. --send passes exactly the lines printed after the
// filters. Power results hold no ed2k address, giving exit 1.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliSend,
    ::testing::Values(
        SendCase{"SendPrintsWhatWasTaken",
                 {"send", kOne, kShelly},
                 0,
                 kOne + "\n" + kShelly + "\n",
                 {kOne, kShelly},
                 {}},
        SendCase{"SendJson", {"--json", "send", kTwo}, 0, "[\"" + kTwo + "\"]\n", {kTwo}, {}},
        SendCase{"RefusedLinkIsNotPrinted",
                 {"send", kRefused, kTwo},
                 4,
                 kTwo + "\n",
                 {kTwo},
                 kRefused + QStringLiteral(u"（退出码 3：not this one）")},
        SendCase{"OnlyEd2kLinks",
                 {"send", kOne, "http://example.com/x"},
                 2,
                 "",
                 {},
                 QStringLiteral(u"这不是电驴链接")},
        SendCase{"SearchSendsWhatItPrints",
                 {"search", "a", "b", "--send"},
                 0,
                 "第一 one\t1.50 KB\t" + kOne + "\t\ntwo\t9 Byte(s)\t" + kTwo + "\t\n",
                 {kOne, kTwo},
                 "sent 2 of 2 ed2k addresses to 自定义命令 "},
        SendCase{"SearchSendsOnlyWhatIsLeft",
                 {"search", "a", "b", "--limit", "1", "--send"},
                 0,
                 "第一 one\t1.50 KB\t" + kOne + "\t\n",
                 {kOne},
                 "sent 1 of 1"},
        SendCase{"PowerResultsHoldNoLinks",
                 {"power", "movie", "--send"},
                 1,
                 "电影 movie\t1.25 GB\t\t{root}/file/1\ntab name\t3 KB\t\t{root}/file/2\n",
                 {},
                 "hold no ed2k address"},
        SendCase{"SendOptionOnlyForLists", {"detail", "x", "--send"}, 2, "", {}, "--send applies"},
        SendCase{"SendNeedsALink", {"send"}, 2, "", {}, "wrong number of arguments"}),
    [](const auto& info) { return std::string(info.param.name); });

// The automatic choice (nothing chosen yet): aMule's ed2k command, all links in one run.
TEST(CliSendAutomatic, UsesAmulesEd2kCommand)
{
    QTemporaryDir bin;
    const QString recorded = bin.filePath("ed2k.args");
    QFile script(bin.filePath("ed2k"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1\"\n")
            .arg(recorded)
            .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // runCli takes the system environment, so the child finds the fake ed2k first. /usr/bin and
    // /bin stay available for the script's shell.
    qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    // An empty config folder means no tool is chosen, so the automatic choice applies.
    const QTemporaryDir config; // no choice kept: automatic
    const CliRun run = runCli({"send", kOne, kShelly}, "http://127.0.0.1:1", "http://127.0.0.1:1",
                              {}, {{QStringLiteral("XDG_CONFIG_HOME"), config.path()}});
    // PATH is restored right after the run so later tests in this process see the original.
    qputenv("PATH", path);

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, kOne + "\n" + kShelly + "\n");
    QFile args(recorded);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Both links arrive in one run, one per line and unaltered.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), kOne + "\n" + kShelly + "\n");
}

} // namespace
