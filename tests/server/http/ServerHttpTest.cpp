// SPDX-License-Identifier: GPL-3.0-or-later
// Every route of zorvane-server over HTTP: the real server on loopback ports chosen by
// the system, a temporary database, and requests made by the client's own encoder and
// HTTP clients (bad input through a plain HTTP client).

#include <atomic>
#include <ctime>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/common/TextHelpers.h"
#include "core/platform/FormPost.h"
#include "core/platform/HttpClient.h"
#include "core/platform/HttpError.h"
#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"
#include "protocol/ResourceSite.h"
#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/http/ServerApp.h"
#include "server/pages/HtmlText.h"
#include "server/pages/SitePages.h"
#include "server/storage/ConnectionPool.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;
namespace protocol = zorvane::protocol;
using zorvane::platform::FormPost;
using zorvane::platform::HttpClient;

namespace {

const std::string kSuccess = R"({"LoginState":1})";
const std::string kFailure = R"({"LoginState":0})";
// Used both as the stored password in SetUp and as a login input, so the account that is created
// and the one that is checked are built from the same characters.
const QString kLongPassword = QString(60, QLatin1Char('p')); // its encoding holds a CR LF

// Each test gets a fresh database seeded with 25 resources and two accounts, and a ServerApp
// started on it; the fixture helpers send requests through the same client paths the application
// uses.
class ServerHttpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The block ends the pool and its connection before ServerApp is built on the same
            // database file.
            ConnectionPool pool(m_database.address());
            const auto connection = pool.acquire();
            Catalogue catalogue(*connection);
            // Even i (13 rows: 0, 2, …, 24) get the Chinese prefix and odd i (12 rows: 1, …, 23)
            // get "Silent.River.Part", which the search counts below depend on.
            for (int i = 0; i < 25; ++i) {
                Ed2kLink link;
                link.name =
                    (i % 2 == 0 ? "星河第" : "Silent.River.Part") + std::to_string(i) + ".mp4";
                // Sizes are (i + 1) MiB, so i = 0 gives 1048576, the size the detail page test
                // expects for /file/1.
                link.size = 1048576LL * (i + 1);
                // The last hash character is picked by i from a 26-character string, so the 25
                // hashes all differ; i = 3 gives 31 'A' followed by '3'.
                link.hash = std::string(31, 'A') + "0123456789ABCDEFGHIJKLMNOP"[i];
                catalogue.add(link);
            }
            Accounts accounts(*connection);
            accounts.add("alice", "secret12");
            accounts.add("星河", kLongPassword.toStdString());
        }
        ServerConfig config;
        // Port 0 lets the system choose free ports; the helpers read the real ones back through
        // servicePort() and sitePort().
        config.servicePort = 0;
        config.sitePort = 0;
        config.databasePath = m_database.address();
        // Both limits are 3: three detail pages are served before refusal, and three wrong logins
        // lock the login.
        config.detailLimit = 3;
        config.loginFailures = 3;
        m_app = std::make_unique<ServerApp>(config);
        m_app->start();
        // Built only after start(), from the service port the running app reports.
        m_service = "http://127.0.0.1:" + std::to_string(m_app->servicePort());
        m_site = m_app->siteRoot();
    }

    /// The login request exactly as the login check sends it: raw encoded values.
    std::string login(const QString& name, const QString& password)
    {
        // The encoded name and password are joined by hand, converted with toAnsi and posted; the
        // reply comes back as a string so tests can compare the whole body.
        HttpClient client;
        client.setURL(QByteArray::fromStdString(m_service + "/Login"));
        client.setSendStream(
            zorvane::protocol::toAnsi(QStringLiteral("UserName=") + EncodeParam(name) +
                                      QStringLiteral("&Password=") + EncodeParam(password)));
        return client.Post().toStdString();
    }

    /// The search request exactly as the search thread sends it.
    nlohmann::json search(const QString& keywords)
    {
        // GetType is always "1"; a reply that is not JSON makes parse throw, which fails the
        // calling test.
        FormPost post;
        const QByteArray reply =
            post.post(QByteArray::fromStdString(m_service + "/PellowinSearch"),
                      {QStringLiteral("GetType=") + EncodeParam(QStringLiteral("1")),
                       QStringLiteral("Value1=") + EncodeParam(keywords)});
        return nlohmann::json::parse(reply.toStdString());
    }

    // Sends the body bytes unchanged, for malformed input the client encoders would not produce;
    // the result is empty when no connection is made, so callers assert on it before
    // dereferencing.
    httplib::Result postRaw(const std::string& path, const std::string& body)
    {
        httplib::Client client("127.0.0.1", m_app->servicePort());
        return client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    }

    // Same as postRaw but a GET on the site port, used where the status code matters.
    httplib::Result getSite(const std::string& target)
    {
        httplib::Client client("127.0.0.1", m_app->sitePort());
        return client.Get(target.c_str());
    }

    /// A page of the site as the powerful search reads it.
    QString sitePage(const std::string& target)
    {
        // The status is not checked; whatever body comes back is decoded as UTF-8 and searched for
        // markers.
        HttpClient client;
        client.setURL(QByteArray::fromStdString(m_site + target));
        return QString::fromUtf8(client.Get());
    }

    TempFolder m_folder;
    TestDatabase m_database{"server.db"};
    // Declared after m_database, so it is destroyed first and the server stops before the
    // temporary database goes away.
    std::unique_ptr<ServerApp> m_app;
    std::string m_service;
    std::string m_site;
};

struct LoginCase
{
    const char* label;
    QString name;
    QString password;
    // Chooses which of kSuccess or kFailure the row expects.
    bool success;

    /// Test output names the case by its label.
    friend void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.label; }
};

// Each row runs in a fresh fixture, so failures from earlier rows never add up toward the
// three-failure lock.
class LoginTable : public ServerHttpTest, public testing::WithParamInterface<LoginCase>
{};

TEST_P(LoginTable, AnswersTheExactStateText)
{
    EXPECT_EQ(login(GetParam().name, GetParam().password),
              GetParam().success ? kSuccess : kFailure);
}

// The lambda names each generated test after its row label, e.g.
// Table/LoginTable.AnswersTheExactStateText/right; name_case shows that the name match ignores
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginTable,
    testing::Values(
        LoginCase{"right", QStringLiteral("alice"), QStringLiteral("secret12"), true},
        LoginCase{"name_case", QStringLiteral("ALICE"), QStringLiteral("secret12"), true},
        LoginCase{"chinese_name_long_password", QStringLiteral("星河"), kLongPassword, true},
        LoginCase{"wrong_password", QStringLiteral("alice"), QStringLiteral("secret13"), false},
        LoginCase{"unknown_user", QStringLiteral("bob"), QStringLiteral("secret12"), false},
        LoginCase{"empty", QString(), QString(), false}),
    [](const auto& info) { return std::string(info.param.label); });

// Malformed logins still get status 200 with the failure text; eight of them, more than
// loginFailures, are sent, and the correct login at the end still succeeds.
TEST_F(ServerHttpTest, BrokenLoginRequestsGetTheFailureText)
{
    const std::string name = EncodeParam(QStringLiteral("alice")).toStdString();
    const std::string password = EncodeParam(QStringLiteral("secret12")).toStdString();
    // Bodies: empty, name only, password only, a bad escape, a name that is not encoded, plain
    // unencoded values, a password with a trailing extra character, and quote-laden text.
    for (const std::string& body : std::vector<std::string>{
             std::string(), "UserName=" + name, "Password=" + password,
             "UserName=" + name + "&Password=%ZZ", "UserName=!!!!&Password=" + password,
             "UserName=alice&Password=secret12", "UserName=" + name + "&Password=" + password + "x",
             "UserName=' OR '1'='1&Password=' OR '1'='1"}) {
        const auto result = postRaw("/Login", body);
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, 200) << body;
        EXPECT_EQ(result->body, kFailure) << body;
    }
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret12")), kSuccess);
}

TEST_F(ServerHttpTest, RepeatedFailuresLockTheLoginForAMinute)
{
    // Three wrong guesses reach loginFailures = 3, after which even the right password is refused.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess%1").arg(i)), kFailure);
    }
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret12")), kFailure);
    // The address is locked as well, for every user.
    EXPECT_EQ(login(QStringLiteral("星河"), kLongPassword), kFailure);
}

TEST_F(ServerHttpTest, SearchAnswersElementZeroThenResources)
{
    // The 13 even-indexed seed names contain 星河.
    const auto reply = search(QStringLiteral("星河"));
    ASSERT_TRUE(reply.is_array());
    ASSERT_EQ(reply.size(), 14u); // element 0, then 13 names with 星河
    EXPECT_EQ(reply[0]["count"], 13);
    EXPECT_EQ(reply[0]["keywords"], "星河");
    for (std::size_t i = 1; i < reply.size(); ++i) {
        const std::string name = reply[i]["DIT_NAME"];
        EXPECT_NE(name.find("星河"), std::string::npos);
        const std::string ed2k = reply[i]["DIT_ED2K"];
        EXPECT_EQ(ed2k.rfind("ed2k://|file|" + name + "|", 0), 0u);
        const std::string size = reply[i]["DIT_SIZE"];
        // Round-tripping through stoll and to_string must return the same text, so the size is
        // plain decimal: "1048576" passes, "01048576" would not.
        EXPECT_EQ(std::to_string(std::stoll(size)), size);
    }
}

TEST_F(ServerHttpTest, SearchKeywordsOfEveryLength)
{
    // "river" matches all 12 "Silent.River.Part" names despite the capital R, plus element 0,
    // giving 13.
    EXPECT_EQ(search(QStringLiteral("river")).size(), 13u);
    EXPECT_EQ(search(QStringLiteral("River.Part1")).size(), 1u + 6u); // 1, 11, 13, 15, 17, 19
    EXPECT_EQ(search(QStringLiteral("第2")).size(), 1u + 4u);         // 2, 20, 22, 24
    // An unmatched keyword still returns element 0 alone.
    EXPECT_EQ(search(QStringLiteral("nothing")).size(), 1u);
    EXPECT_EQ(search(QStringLiteral("'; DROP TABLE resource; --")).size(), 1u);
    // A repeat of the first query returning the same count shows the quote-laden keyword changed
    // nothing.
    EXPECT_EQ(search(QStringLiteral("river")).size(), 13u); // the table is still there
}

TEST_F(ServerHttpTest, EmptyKeywordsTryYourLuck)
{
    const auto reply = search(QString());
    // Element 0 marked random plus 20 resources; inserting the names into a set and getting 20
    // shows that no resource repeats.
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[0]["random"], true);
    std::set<std::string> names;
    for (std::size_t i = 1; i < reply.size(); ++i) {
        names.insert(reply[i]["DIT_NAME"].get<std::string>());
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(ServerHttpTest, BadSearchRequestsGetBadRequest)
{
    // one holds a GetType field; most of the later bodies keep it and vary only Value1.
    const std::string one = "GetType=%3D%3DMQ";
    const std::vector<std::string> bodies = {
        "",
        one,
        "Value1=JjYW",
        one + "&Value1=%ZZ",
        one + "&Value1=JjY",                        // not base64 after the swap
        one + "&Value1=Jj+W",                       // a blank inside
        "GetType=JjYW&Value1=JjYW",                 // GetType "abc"
        one + "&Value1=A%3DgS",                     // bytes 0x81 0x20: not GBK
        one + "&Value1=" + std::string(70000, 'A'), // over 64 KiB
    };
    for (const auto& body : bodies) {
        const auto result = postRaw("/PellowinSearch", body);
        ASSERT_TRUE(result) << body.substr(0, 60);
        // Every body must be refused with a 4xx status, not answered or failed with a 5xx.
        EXPECT_GE(result->status, 400) << body.substr(0, 60);
        EXPECT_LT(result->status, 500) << body.substr(0, 60);
    }
    // The loop only checks the 4xx range; the oversize body is sent again to pin its status
    // exactly to 413.
    EXPECT_EQ(postRaw("/PellowinSearch", one + "&Value1=" + std::string(70000, 'A'))->status, 413);
}

TEST_F(ServerHttpTest, UsageReportIsRecorded)
{
    // The body exactly as the usage report builds it.
    HttpClient client;
    client.setURL(QByteArray::fromStdString(m_service + "/Tongji"));
    client.setSendStream(zorvane::protocol::toAnsi(
        QStringLiteral("AppName=") + EncodeParam(QStringLiteral("Kestrune")) +
        QStringLiteral("&TongjiType=") + EncodeParam(QStringLiteral("1"))));
    // The route answers exactly "OK".
    EXPECT_EQ(client.Post(), QByteArray("OK"));

    // A report without TongjiType is refused.
    EXPECT_EQ(
        postRaw("/Tongji", "AppName=" + EncodeParam(QStringLiteral("x")).toStdString())->status,
        400);
    EXPECT_EQ(postRaw("/Tongji", "AppName=%%&TongjiType=1")->status, 400);

    // After the two refusals the table must hold exactly one row, so refused reports record
    // nothing.
    ConnectionPool pool(m_database.address());
    const auto connection = pool.acquire();
    auto rows = connection->prepare("SELECT day, app_name, report_type, count FROM usage_daily");
    ASSERT_TRUE(rows.step());
    // day is Unix time divided by 86400, a count of whole days: time 172800 gives day 2.
    EXPECT_EQ(rows.columnInt(0), std::time(nullptr) / 86400);
    EXPECT_EQ(rows.columnText(1), "Kestrune");
    // The report type is stored as text, not as a number.
    EXPECT_EQ(rows.columnText(2), "1");
    EXPECT_EQ(rows.columnInt(3), 1);
    EXPECT_FALSE(rows.step());
}

TEST_F(ServerHttpTest, RegistrationCreatesAnAccountTheClientCanUse)
{
    // One client is used for the home page, the form and every post to the service port.
    httplib::Client browser("127.0.0.1", m_app->servicePort());
    const auto home = browser.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
    EXPECT_NE(home->body.find("/register"), std::string::npos);
    const auto form = browser.Get("/register");
    ASSERT_TRUE(form);
    EXPECT_NE(form->body.find("name=\"confirm\""), std::string::npos);

    // The name is query-encoded for the form body; "long+enough" decodes to "long enough", the
    // password the later login uses.
    const std::string name = html::queryEncode("新用户");
    const auto created =
        browser.Post("/register", "name=" + name + "&password=long+enough&confirm=long+enough",
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 200);
    EXPECT_NE(created->body.find("注册成功"), std::string::npos);
    // The new account works at once through the client's login route.
    EXPECT_EQ(login(QStringLiteral("新用户"), QStringLiteral("long enough")), kSuccess);

    struct Refusal
    {
        std::string body;
        int status;
        std::string message;
    };
    // Refusals in order: the name just taken, a short password, a mismatched confirm, a
    // one-character name, a markup name, invalid UTF-8 bytes, and a bad escape that gets its own
    // message.
    for (const auto& [body, status, message] : std::initializer_list<Refusal>{
             // A taken name is refused as any name or password against the rules is.
             {"name=" + name + "&password=long+enough&confirm=long+enough", 400, "注册失败"},
             {"name=bob&password=short&confirm=short", 400, "注册失败"},
             {"name=bob&password=long+enough&confirm=other+one", 400, "注册失败"},
             {"name=b&password=long+enough&confirm=long+enough", 400, "注册失败"},
             {"name=%3Cb%3E&password=long+enough&confirm=long+enough", 400, "注册失败"},
             {"name=%FF%FE&password=long+enough&confirm=long+enough", 400, "注册失败"},
             {"name=bob&password=%zz", 400, "表单数据有误"}}) {
        const auto result = browser.Post("/register", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, status) << body;
        EXPECT_NE(result->body.find(message), std::string::npos) << body;
        // No reply contains "<b>", so the markup name is never put into the page unescaped.
        EXPECT_EQ(result->body.find("<b>"), std::string::npos) << body;
    }
}

TEST_F(ServerHttpTest, ResultPagesAsThePowerfulSearchReadsThem)
{
    const std::string w = "/s.php?w=" + html::queryEncode("星河") + "&order=0";
    const QString first = sitePage(w);
    EXPECT_EQ(GetTextBetween(
                  first, QStringLiteral("<td align=\"right\" nowrap style=\"padding-right:10px\""),
                  QStringLiteral(">"), QStringLiteral("，")),
              QStringLiteral("找到13个资源"));
    // "文件大小：" appears once per result, so pages hold 10 results: 13 matches split into 10 on page
    // 1, 3 on page 2 and none on page 3.
    EXPECT_EQ(first.count(QStringLiteral("文件大小：")), 10);
    // Result links are absolute, starting with the site root.
    EXPECT_TRUE(first.contains(QString::fromStdString("<a href=\"" + m_site + "/file/")));

    const QString second = sitePage(w + "&page=2");
    EXPECT_EQ(second.count(QStringLiteral("文件大小：")), 3);
    const QString beyond = sitePage(w + "&page=3");
    EXPECT_EQ(beyond.count(QStringLiteral("文件大小：")), 0);

    const QString none = sitePage("/s.php?w=nothing+here&order=0");
    EXPECT_TRUE(none.contains(QString::fromUtf8(protocol::kZeroResultCell.data())));
    const QString empty = sitePage("/s.php?w=&order=0");
    // An empty keyword gives no result list but a script that sends the browser back to the site
    // root.
    EXPECT_TRUE(
        empty.contains(QString::fromStdString("<script>location.href='" + m_site + "'</script>")));
    const QString blank = sitePage("/s.php?w=+++&order=0");
    // A keyword of only '+' (spaces) redirects the same way.
    EXPECT_TRUE(blank.contains(QStringLiteral("<script>location.href=")));
}

TEST_F(ServerHttpTest, BadResultPageRequestsGetBadRequest)
{
    // Targets: an invalid UTF-8 byte, a cut-off multibyte sequence, a broken escape, a non-numeric
    // page, and pages 0 and 101.
    for (const char* target : {"/s.php?w=%FF&order=0", "/s.php?w=%E4%B8&order=0",
                               "/s.php?w=a%2&order=0", "/s.php?w=abc&order=0&page=x",
                               "/s.php?w=abc&order=0&page=0", "/s.php?w=abc&order=0&page=101"}) {
        const auto result = getSite(target);
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 400) << target;
    }
    // A quote-laden keyword is treated as an ordinary search.
    EXPECT_EQ(getSite("/s.php?w=%27%20OR%201%3D1&order=0")->status, 200);
}

TEST_F(ServerHttpTest, DetailPagesUntilTheDailyAllowanceIsUsed)
{
    // Three requests for the same file use up detailLimit = 3, so the allowance counts requests,
    // not distinct files; /file/1 is seed i = 0.
    for (int i = 0; i < 3; ++i) {
        const QString page = sitePage("/file/1");
        const QString cut = GetTextBetween(page, QStringLiteral("<a href=\"ed2k://"),
                                           QStringLiteral("|"), QStringLiteral("\""));
        EXPECT_TRUE(cut.startsWith(QStringLiteral("file|星河第0.mp4|1048576|")))
            << cut.toStdString();
        EXPECT_TRUE(cut.endsWith(QStringLiteral("|/")));
    }
    // The fourth request, for a different file, is refused with the marker and no link.
    const QString refused = sitePage("/file/2");
    EXPECT_TRUE(refused.contains(QString::fromUtf8(protocol::kRefusalMarker.data())));
    EXPECT_FALSE(refused.contains(QStringLiteral("ed2k://")));

    // An unknown id, a non-number and a number too big for 64 bits all get 404, and the root page
    // still gets 200 after the allowance is used.
    EXPECT_EQ(getSite("/file/999")->status, 404);
    EXPECT_EQ(getSite("/file/abc")->status, 404);
    EXPECT_EQ(getSite("/file/99999999999999999999")->status, 404);
    EXPECT_EQ(getSite("/")->status, 200);
}

TEST_F(ServerHttpTest, ConcurrentSearchesAllSucceed)
{
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // Four threads each make ten searches through the shared fixture helpers; each helper call
    // builds its own client, and 40 counts every search that came back with the full result.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                if (search(QStringLiteral("river")).size() == 13u) {
                    ++good;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), 40);
}

TEST_F(ServerHttpTest, RequestLogNamesTheRequestButNoSecret)
{
    testing::internal::CaptureStderr();
    login(QStringLiteral("alice"), QStringLiteral("topsecret-9"));
    // Without stopping first, the captured text could miss the request line.
    m_app->stop(); // the line is written after the reply: wait for the listener to finish
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("POST /Login 200"), std::string::npos) << log;
    // The log must not hold the password, either as plain text or in its encoded form.
    EXPECT_EQ(log.find("topsecret"), std::string::npos);
    EXPECT_EQ(log.find(EncodeParam(QStringLiteral("topsecret-9")).toStdString()),
              std::string::npos);
}

TEST_F(ServerHttpTest, StopEndsBothListenersAndBusyPortsAreReported)
{
    ServerConfig clash;
    clash.servicePort = m_app->servicePort();
    clash.sitePort = 0;
    // The second app gets its own database, so its start fails only because the service port is
    // taken.
    clash.databasePath = m_folder.file("other.db");
    ServerApp second(clash);
    EXPECT_THROW(second.start(), std::runtime_error);

    m_app->stop();
    httplib::Client client("127.0.0.1", m_app->servicePort());
    // Once stopped, nothing listens on the old port, so the request has no result.
    EXPECT_FALSE(client.Get("/"));
}

} // namespace
