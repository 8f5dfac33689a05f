// zorvane-cli as a process against a scripted service and resource site on loopback:
// exit statuses, output lines and the JSON form.

#include <ostream>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <gtest/gtest.h>

#include "common/ParamEncoding.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"

using namespace zorvane::testkit;

namespace {

/// The form value the client sends for `text` ("=" and the like percent-escaped).
std::string formValue(const QString& text)
{
    // The client's request body carries the EncodeParam form escaped once more as a form value, so
    // the handlers match the raw body against this text. The decoded parameter would not show that
    // escaping.
    return QUrl::toPercentEncoding(EncodeParam(text)).toStdString();
}

/// One server playing the maker's services and the resource site.
class World
{
public:
    // Registers every route before start(). Each test passes this one server's root as both the
    // service URL and the site URL, so a single server answers the search, login and statistics
    // posts as well as the result and detail pages.
    World()
    {
        // The default reply is a count of 0, which gives the exit status for nothing found. The
        // two results come only when the body holds the escaped "ab" or Value1 is empty.
        // SearchRemovesBlanks passes "a" and " b ", so it only gets them if the client sends "ab".
        // The first size is the string "1536", printed as 1536/1024 = "1.50 KB". The second is the
        // number 9, printed as "9 Byte(s)". So both forms must be read.
        m_server.Post("/PellowinSearch", [](const httplib::Request& req, httplib::Response& res) {
            const std::string value = req.get_param_value("Value1");
            std::string reply = "[{\"count\":0}]";
            if (req.body.find("Value1=" + formValue("ab")) != std::string::npos || value.empty()) {
                reply =
                    R"([{"count":2},{"DIT_NAME":"第一 one","DIT_ED2K":"ed2k://|file|one|1536|A|/","DIT_SIZE":"1536"},)"
                    R"({"DIT_NAME":"two","DIT_ED2K":"ed2k://|file|two|9|B|/","DIT_SIZE":9}])";
            } else if (req.body.find("Value1=" + formValue("broken")) != std::string::npos) {
                // A reply that is not JSON, which the SearchUnexpectedReply case expects to end in
                // exit 2 with a reason on standard error.
                reply = "not json";
            }
            res.set_content(reply, "application/json; charset=utf-8");
        });
        // Answers every post with a plain OK; nothing in its body is checked.
        m_server.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        m_server.Post("/Login", [](const httplib::Request& req, httplib::Response& res) {
            // Exact body comparison. LoginTrimsLikeTheWindow only succeeds if the client trims "
            // user " and " s3cret \r\n" down to these same values before encoding them.
            const bool known = req.body == "UserName=" + EncodeParam("user").toStdString() +
                                               "&Password=" + EncodeParam("s3cret").toStdString();
            res.set_content(known ? R"({"LoginState":1})" : R"({"LoginState":0})", "text/plain");
        });
        // The keyword w picks the page. "zero" gives the zero-result page. "broken" gives a 500
        // with no body. A request without a page parameter gets firstPage("2"). Any other request
        // gets two results whose first name embeds w, so the cases can check the keyword arrived
        // trimmed (" movie " becomes "电影 movie"). It captures this so the detail links are
        // absolute under root().
        m_server.Get("/s.php", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string w = req.get_param_value("w");
            std::string page;
            if (w == "zero") {
                page = zeroResultPage();
            } else if (w == "broken") {
                res.status = 500;
            } else if (!req.has_param("page")) {
                page = firstPage("2");
            } else {
                // The second name holds a real tab. Plain output shows it as "tab name" while the
                // JSON form keeps "tab\tname". The size labels are expected back as "1.25 GB" and
                // "3 KB".
                page = resultPage({{{"电影 " + w, root() + "/file/1", "文件大小：1.25 GB"},
                                    {"tab\tname", root() + "/file/2", "文件大小：3 KB"}}});
            }
            res.set_content(page, "text/html; charset=utf-8");
        });
        // The three detail pages drive the Detail cases: a page with an ed2k link (exit 0), the
        // refusal page (exit 2) and a page without a link (exit 1). /missing has no route at all.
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
        m_server.start();
    }

    std::string root() const { return m_server.root().toStdString(); }
    ScriptedServer& server() { return m_server; }

private:
    ScriptedServer m_server;
};

// The captured result of one run. exitCode stays -1 when the process did not end normally, for
// example after a crash, so a crash never matches an expected status.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Points the program at the given roots through its environment variables and feeds `input` as
// standard input. It waits up to 120000 ms and decodes both output streams as UTF-8.
CliRun runCli(const QStringList& arguments, const QByteArray& serviceRoot,
              const QByteArray& siteRoot, const QByteArray& input = QByteArray())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZORVANE_SERVICE_URL", QString::fromUtf8(serviceRoot));
    environment.insert("ZORVANE_SITE_URL", QString::fromUtf8(siteRoot));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVANE_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted());
    // Closing the write channel gives the program end of input. LoginWithoutPassword, with empty
    // input, relies on this rather than blocking on the password read.
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// One row of the table. errEmpty says whether standard error must be empty, since failing cases
// only need some reason there and not exact text.
struct CliCase
{
    const char* name;
    QStringList arguments; ///< "{root}" stands for the server's root
    QByteArray input;
    int exitCode;
    QString out; ///< exact standard output; "{root}" as above
    bool errEmpty;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.name;
}

class Cli : public ::testing::TestWithParam<CliCase>
{};

TEST_P(Cli, AnswersWithStatusAndOutput)
{
    World world;
    const QString root = QString::fromStdString(world.root());
    QStringList arguments = GetParam().arguments;
    // "{root}" is only known once the server has started, so both the arguments and the expected
    // output are rewritten per run.
    arguments.replaceInStrings("{root}", root);
    const CliRun run =
        runCli(arguments, world.server().root(), world.server().root(), GetParam().input);

    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out, QString(GetParam().out).replace("{root}", root));
    EXPECT_EQ(run.err.isEmpty(), GetParam().errEmpty) << run.err.toStdString();
}

// The name generator uses each case's name, so the names must stay unique and be valid
// identifiers. Among the rows, "--" lets "-x" through as a keyword. A password given as an
// argument breaks login's one-argument limit and is a usage error. An option after the command is
// still read as an option.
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
        CliCase{"SearchUnexpectedReply", {"search", "broken"}, {}, 2, "", false},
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
        CliCase{"PowerFailure", {"power", "broken"}, {}, 2, "", false},
        CliCase{"DetailPrintsTheAddress",
                {"detail", "{root}/file/1"},
                {},
                0,
                "ed2k://|file|a.avi|100|ABC|/\n",
                true},
        CliCase{"DetailRefused", {"detail", "{root}/file/2"}, {}, 2, "", false},
        CliCase{"DetailWithoutLink", {"detail", "{root}/file/3"}, {}, 1, "", false},
        CliCase{"DetailUnreadable", {"detail", "{root}/missing"}, {}, 2, "", false},
        CliCase{"LoginSucceeds", {"login", "user"}, "s3cret\n", 0, "login succeeded\n", true},
        CliCase{"LoginTrimsLikeTheWindow",
                {"login", " user "},
                " s3cret \r\n",
                0,
                "login succeeded\n",
                true},
        CliCase{"LoginFails", {"login", "user"}, "wrong\n", 1, "", false},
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

// Powerful-search results carry no ed2k address, so "ed2k" is empty and "url" holds the detail
// page. The tab in the second name survives in JSON.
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
    EXPECT_EQ(results[1].toObject()["name"].toString(), "tab\tname") << "kept as is in JSON";
}

TEST(CliJson, EmptyResultsGiveAnEmptyArray)
{
    World world;
    // Both the site path (power) and the service path (search) must print an empty array rather
    // than nothing, while still exiting 1.
    for (const QStringList& arguments :
         {QStringList{"--json", "power", "zero"}, QStringList{"--json", "search", "x"}}) {
        const CliRun run = runCli(arguments, world.server().root(), world.server().root());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "[]\n");
    }
}

TEST(CliJson, SearchResultsCarryTheirAddresses)
{
    World world;
    // "--json" after the command word is still taken as an option. The numeric DIT_SIZE of the
    // second result comes back as "9 Byte(s)" with its ed2k address.
    const CliRun run =
        runCli({"search", "--json", "ab"}, world.server().root(), world.server().root());
    ASSERT_EQ(run.exitCode, 0);
    const QJsonArray results = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].toObject()["ed2k"].toString(), "ed2k://|file|two|9|B|/");
    EXPECT_EQ(results[1].toObject()["size"].toString(), "9 Byte(s)");
}

TEST(CliProcess, UnreachableServiceIsAFailure)
{
    // No World here: refusedRoot() from the test support serves as both roots, and the run must
    // end in exit 2 with a reason on standard error and nothing on standard output.
    const QByteArray refused = refusedRoot();
    const CliRun run = runCli({"search", "ab"}, refused, refused);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.isEmpty());
}

TEST(CliProcess, PowerFailureNamesItsReason)
{
    World world;
    const CliRun run = runCli({"power", "broken"}, world.server().root(), world.server().root());
    EXPECT_EQ(run.exitCode, 2);
    // The reason must name the request that failed, including the keyword and the order=0
    // parameter.
    EXPECT_TRUE(run.err.contains("/s.php?w=broken&order=0")) << run.err.toStdString();
}

TEST(CliProcess, HelpDocumentsTheCommands)
{
    // Port 1 roots are never contacted, because help exits before any command runs.
    const CliRun run = runCli({"--help"}, "http://127.0.0.1:1", "http://127.0.0.1:1");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"search", "lucky", "power", "detail", "login", "--json", "Exit"}) {
        EXPECT_TRUE(run.out.contains(word)) << word;
    }
}

} // namespace
