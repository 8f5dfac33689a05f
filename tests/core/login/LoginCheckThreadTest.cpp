// SPDX-License-Identifier: GPL-3.0-or-later
// The login check against a scripted login and statistics service on loopback.

#include "core/login/LoginCheckThread.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "core/platform/Thread.h"
#include "support/ExpectedAgent.h"
#include "support/LogLines.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
namespace platform = zorvane::platform;

namespace {

/// check()'s answer when the service could not be asked (RequestFailed).
constexpr platform::LParam kRequestFailed = -2;

/// The failure of the last check() that answered RequestFailed.
std::optional<TFailure> lastFailure;

/// Runs one check to its message 1026 and returns its lParam (Succeeded, Refused), or
/// kRequestFailed with the failure kept in lastFailure.
platform::LParam check(const QString& name, const QString& password)
{
    // Cleared first so that a failure kept by an earlier check can never satisfy the
    // ASSERT_TRUE(lastFailure) of a later one that did not fail.
    lastFailure.reset();
    // Each check gets a window of its own, so the message count below covers only this check's
    // answers.
    TestWindow window;
    // The thread is configured through its setters before start, which takes ownership of it by
    // move; nothing here touches it afterwards.
    auto thread = std::make_unique<TLoginCheckThread>();
    thread->setLoginName(name);
    thread->setLoginPassword(password);
    thread->setMainHandle(window.handle());
    platform::Thread::start(std::move(thread));
    // Pumps the window's messages until one LoginResult has arrived, or reports false when none
    // comes.
    EXPECT_TRUE(window.runUntilCount(Msg::LoginResult, 1));
    // Waiting for the workers to end as well means a second message sent after the first would
    // already be in messages(), where the size check below catches it.
    EXPECT_TRUE(waitForWorkers());
    EXPECT_EQ(window.messages().size(), 1u) << "exactly one answer";
    // With no answer the function returns -1, which equals none of 1, 0 and kRequestFailed (-2),
    // so every caller's expectation fails too.
    if (window.messages().empty()) {
        return -1;
    }
    const auto& answer = window.messages().front();
    // On RequestFailed the lParam carries no result; the reason comes in the message's failure
    // instead.
    if (answer.wParam == LoginAnswer::RequestFailed) {
        EXPECT_TRUE(answer.failure.has_value()) << "the reason travels in the message";
        lastFailure = answer.failure;
        return kRequestFailed;
    }
    // Any other answer must be of kind Answer, whose lParam the cases below expect to be 1 for an
    // accepted login and 0 for a refused one.
    EXPECT_EQ(answer.wParam, LoginAnswer::Answer);
    return answer.lParam;
}

/// Status for a statistics service that drops the connection before its reply is complete.
constexpr int kDropConnection = -1;

/// A login service answering `reply` and a statistics service answering `statsStatus`.
class LoginService
{
public:
    // statsStatus takes an HTTP status, or kDropConnection to cut the report's reply short.
    explicit LoginService(std::string reply, int loginStatus = 200, int statsStatus = 200)
    {
        // reply and loginStatus are captured by value, so the handler does not refer to the
        // constructor's parameters once it has returned.
        m_server.Post("/Login",
                      [reply, loginStatus](const httplib::Request&, httplib::Response& res) {
                          res.status = loginStatus;
                          res.set_content(reply, "text/plain");
                      });
        m_server.Post("/Tongji", [statsStatus](const httplib::Request&, httplib::Response& res) {
            // -1 is no HTTP status, so this sentinel cannot collide with a status a test passes.
            if (statsStatus == kDropConnection) {
                // Promise a body, then give up on it: the server closes the connection.
                res.set_content_provider(
                    100, "text/plain",
                    [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            }
            res.status = statsStatus;
            res.set_content("OK", "text/plain");
        });
        // The server is started inside the constructor, so it is already serving when the first
        // check runs.
        m_server.start();
        // The same root goes in both arguments, which is how both the /Login and the /Tongji
        // requests end up on this one server, in the order the wire test checks.
        pointSettingsAt(m_server.root(), m_server.root());
    }
    ScriptedServer& server() { return m_server; }

private:
    // Lives as long as the LoginService; each test keeps its service for the whole body, so
    // requests can still be inspected after the check.
    ScriptedServer m_server;
};

// One reply scenario: the body and status the login service sends, and the lParam check() must
// return, or kRequestFailed.
struct ReplyCase
{
    const char* name;
    std::string reply;
    int loginStatus;
    // 1 for accepted, 0 for refused, or kRequestFailed when the status makes the request fail.
    platform::LParam expected;
};

// gtest prints only the case name for a failing parameter, instead of the struct's raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginReply : public ::testing::TestWithParam<ReplyCase>
{};

TEST_P(LoginReply, DecidesTheOutcome)
{
    // Only the login status varies here; the statistics service keeps its default 200.
    LoginService service(GetParam().reply, GetParam().loginStatus);
    // The count is taken before the check, so only the lines this check adds are compared,
    // whatever earlier tests logged.
    const int logged = countErrorLogLinesAbout({service.server().root()});
    EXPECT_EQ(check("user", "secret"), GetParam().expected);

    // Only an accepted login is followed by the usage report.
    EXPECT_EQ(service.server().requestsTo("/Tongji").size(), GetParam().expected == 1 ? 1u : 0u);
    // A reply that arrives is no error and logs nothing; an error status logs one line
    // and is told apart from a refusal, with its status.
    EXPECT_EQ(countErrorLogLinesAbout({service.server().root()}),
              logged + (GetParam().expected == kRequestFailed ? 1 : 0));
    // Only a status failure carries a failure record; its kind and status are checked against the
    // case.
    if (GetParam().expected == kRequestFailed) {
        ASSERT_TRUE(lastFailure);
        EXPECT_EQ(lastFailure->Kind, FailureKind::HttpStatus);
        EXPECT_EQ(lastFailure->Status, GetParam().loginStatus);
    }
}

// Read together, the cases show that the body must be exactly {"LoginState":1}, with the key in
// any letter case, to be accepted. Any extra bytes make it a refusal, and so does an empty body: a
// line break, blanks, another member, or a space after the colon. A 401 is still read like any
// reply, while 500 and 503 fail the request. The generator turns each name into the test name, so
// a name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoginReply,
    ::testing::Values(ReplyCase{"Success", R"({"LoginState":1})", 200, 1},
                      ReplyCase{"OtherLetterCase", R"({"loginstate":1})", 200, 1},
                      ReplyCase{"Capitals", R"({"LOGINSTATE":1})", 200, 1},
                      ReplyCase{"Refused", R"({"LoginState":0})", 200, 0},
                      ReplyCase{"TrailingLineBreak", "{\"LoginState\":1}\r\n", 200, 0},
                      ReplyCase{"SurroundingBlanks", R"( {"LoginState":1} )", 200, 0},
                      ReplyCase{"FurtherMember", R"({"LoginState":1,"x":2})", 200, 0},
                      ReplyCase{"JsonSpacing", R"({"LoginState": 1})", 200, 0},
                      ReplyCase{"Empty", "", 200, 0},
                      ReplyCase{"UnauthorizedIsReadLikeAnyReply", R"({"LoginState":1})", 401, 1},
                      ReplyCase{"ServerError", R"({"LoginState":1})", 500, kRequestFailed},
                      ReplyCase{"Unavailable", R"({"LoginState":1})", 503, kRequestFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginCheck, RequestGoesOnTheWireAsTheServiceExpects)
{
    LoginService service(R"({"LoginState":1})");
    // ASSERT, because only an accepted login is followed by the report that the two-request check
    // below counts on.
    ASSERT_EQ(check("abc", QStringLiteral(u"密码")), 1);

    const auto requests = service.server().requests();
    // Exactly two requests, in order: the login first, then the usage report.
    ASSERT_EQ(requests.size(), 2u);
    const auto& login = requests[0];
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, "/Login");
    // The login goes out as HTTP/1.0, not HTTP/1.1.
    EXPECT_EQ(login.version, "HTTP/1.0");
    // "abc" encodes to "JjYW"; "密码" (C3 DC C2 EB in code page 936) to "6w==w9zC", its
    // base64 "w9zC6w==" with the halves swapped; neither is percent-escaped.
    EXPECT_EQ(login.body, "UserName=JjYW&Password=6w==w9zC");
    // The body is sent as a form, with the same browser agent the expectation file defines.
    EXPECT_EQ(login.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.header("User-Agent"), kExpectedBrowserAgent);
    EXPECT_FALSE(login.hasHeader("Referer"));

    const auto& report = requests[1];
    EXPECT_EQ(report.path, "/Tongji");
    // The report's body is the same fixed text whatever name logged in.
    EXPECT_EQ(report.body, "AppName=J1bmU=S2VzdH&TongjiType===MQ");
    EXPECT_EQ(report.header("User-Agent"), kExpectedBrowserAgent) << "the login's agent stays";
    EXPECT_FALSE(report.hasHeader("Referer"));
}

// Also shows that a refused login (0) sends no usage report: only the /Login request is fetched
// here.
TEST(LoginCheck, EmptyNameIsSentEmpty)
{
    LoginService service(R"({"LoginState":0})");
    EXPECT_EQ(check("", "abc"), 0);
    const auto requests = service.server().requestsTo("/Login");
    ASSERT_EQ(requests.size(), 1u);
    // The empty name still sends its key, with nothing after the equals sign.
    EXPECT_EQ(requests[0].body, "UserName=&Password=JjYW");
}

TEST(LoginCheck, UnreachableServiceFailsWithOneLogLine)
{
    // A root on which nothing listens, so the connection is refused at once.
    const QByteArray refused = refusedRoot();
    pointSettingsAt(refused, refused);
    const QByteArray where = refused.mid(7); // "127.0.0.1:port"
    // The log is searched for the address itself, since this failure involves no ScriptedServer
    // root.
    const int logged = countErrorLogLines(where);
    EXPECT_EQ(check("user", "secret"), kRequestFailed);
    ASSERT_TRUE(lastFailure);
    EXPECT_EQ(lastFailure->Kind, FailureKind::CannotConnect);
    // The failure text names the address it could not reach.
    EXPECT_TRUE(lastFailure->Text.contains(QString::fromLatin1(where)))
        << lastFailure->Text.toStdString();
    // Exactly one new error line for the failed request.
    EXPECT_EQ(countErrorLogLines(where), logged + 1);
}

TEST(LoginCheck, LogLineNeverHoldsThePassword)
{
    // An empty body with 500 makes the request fail, which is the path that writes a log line and
    // a failure text.
    LoginService service("", 500);
    EXPECT_EQ(check("user", "hunter2-secret"), kRequestFailed);
    ASSERT_TRUE(lastFailure);
    EXPECT_FALSE(lastFailure->Text.contains(QStringLiteral("hunter2-secret")));
    // Every error log line is searched, not only those about this server.
    for (const QByteArray& line : errorLogLines()) {
        EXPECT_FALSE(line.contains("hunter2-secret"));
    }
}

// The parameter is the statistics service's status, or kDropConnection.
class StatisticsFailure : public ::testing::TestWithParam<int>
{};

TEST_P(StatisticsFailure, AfterSuccessStillSucceeds)
{
    LoginService service(R"({"LoginState":1})", 200, GetParam());
    const int logged = countErrorLogLinesAbout({service.server().root()});
    // The login is still reported as accepted, whatever happens to the report.
    EXPECT_EQ(check("user", "secret"), 1);
    // The report is attempted exactly once.
    EXPECT_EQ(service.server().requestsTo("/Tongji").size(), 1u);
    EXPECT_EQ(countErrorLogLinesAbout({service.server().root()}), logged)
        << "a failed report is not logged";
}

// -1 would put a minus sign in the test name, which gtest does not allow, so the dropped
// connection gets a name of its own, while the statuses become e.g. Status500.
INSTANTIATE_TEST_SUITE_P(Statistics, StatisticsFailure,
                         ::testing::Values(500, 404, kDropConnection), [](const auto& info) {
                             return info.param == kDropConnection
                                        ? std::string("ConnectionDropped")
                                        : "Status" + std::to_string(info.param);
                         });

// The handle from allocateHandle has no TestWindow behind it: the check still sends its login once
// and the thread ends without anyone receiving the answer.
TEST(LoginCheck, WindowGoneEndsQuietly)
{
    LoginService service(R"({"LoginState":1})");
    auto thread = std::make_unique<TLoginCheckThread>();
    thread->setLoginName("user");
    thread->setLoginPassword("secret");
    thread->setMainHandle(platform::allocateHandle());
    platform::Thread::start(std::move(thread));
    // Returning true means the worker ended on its own, with no window to pump its message.
    EXPECT_TRUE(waitForWorkers());
    EXPECT_EQ(service.server().requestsTo("/Login").size(), 1u);
}

TEST(LoginCheck, SeveralChecksAnswerIndependently)
{
    LoginService service(R"({"LoginState":1})");
    TestWindow window;
    // All four threads are started before any waiting, so their checks can overlap on the one
    // window.
    for (int i = 0; i < 4; ++i) {
        auto thread = std::make_unique<TLoginCheckThread>();
        thread->setLoginName(QString("user%1").arg(i));
        thread->setLoginPassword("secret");
        thread->setMainHandle(window.handle());
        platform::Thread::start(std::move(thread));
    }
    // Four LoginResult messages are needed, one per thread; their order is not checked.
    ASSERT_TRUE(window.runUntilCount(Msg::LoginResult, 4));
    ASSERT_TRUE(waitForWorkers());
    for (const auto& received : window.messages()) {
        EXPECT_EQ(received.lParam, 1);
    }
    // Each thread sent a login of its own; the /Tongji reports are not counted here.
    EXPECT_EQ(service.server().requestsTo("/Login").size(), 4u);
}

} // namespace
