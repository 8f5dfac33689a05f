// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/HttpClient.h"

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include <QByteArray>

#include <gtest/gtest.h>

#include "core/platform/CurlTransfer.h"
#include "core/platform/FormPost.h"
#include "core/platform/HttpBatch.h"
#include "core/platform/HttpError.h"
#include "support/ClosedPort.h"
#include "support/RawListener.h"
#include "support/ScriptedServer.h"

namespace {

using zorvane::platform::HttpClient;
using zorvane::platform::HttpError;
using zorvane::testing::RawListener;
using zorvane::testkit::ScriptedServer;
using namespace std::chrono_literals;

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

/// What a request raised, or the empty text when it did not raise.
template <typename Request> std::string errorOf(Request request)
{
    try {
        request();
    } catch (const HttpError& error) {
        return error.what();
    }
    // An empty result means no error; a test that expects an error relies on what() being
    // non-empty.
    return {};
}

// --- statuses -------------------------------------------------------------------------

struct StatusCase
{
    int status;
    const char* error; ///< expected in the error's text; nullptr when the body comes back
};

class HttpClientStatus : public ::testing::TestWithParam<StatusCase>
{
protected:
    void SetUp() override
    {
        // One route serves every status: the digits in the path become the status, and the body
        // names them.
        m_server.Get(R"(/status/(\d+))",
                     [](const httplib::Request& request, httplib::Response& response) {
                         response.status = std::stoi(request.matches[1]);
                         response.set_content("body of " + request.matches[1].str(), "text/plain");
                     });
        m_server.start();
    }
    ScriptedServer m_server;
};

TEST_P(HttpClientStatus, ErrorStatusesRaiseOthersReturnTheBody)
{
    const StatusCase& c = GetParam();
    const std::string status = std::to_string(c.status);
    HttpClient client;
    client.setURL(bytes(m_server.url("/status/" + status)));

    // A null error marks a status whose body is returned rather than raised.
    if (c.error == nullptr) {
        EXPECT_EQ(client.Get(), bytes("body of " + status));
    } else {
        try {
            client.Get();
            ADD_FAILURE() << "no error for status " << c.status;
        } catch (const HttpError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            EXPECT_EQ(error.status(), c.status);
        }
    }
    // StatusCode() holds the reply's status whether Get() returned or raised.
    EXPECT_EQ(client.StatusCode(), c.status);
}

// 200, 401 and 407 hand back the body, while 400, 404 and 500 raise with the status and its reason
// phrase in the text. Each test is named by its status number.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatus,
                         ::testing::Values(StatusCase{200, nullptr}, StatusCase{401, nullptr},
                                           StatusCase{407, nullptr},
                                           StatusCase{400, "HTTP 400 Bad Request"},
                                           StatusCase{404, "HTTP 404 Not Found"},
                                           StatusCase{500, "HTTP 500 Internal Server Error"}),
                         [](const auto& info) { return std::to_string(info.param.status); });

// --- failures without a status ----------------------------------------------------------

TEST(HttpClient, RefusedConnectionRaisesAReadableError)
{
    HttpClient client;
    // A loopback port with nothing listening, so the connect fails with a refusal and not a
    // timeout.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(zorvane::testing::closedLoopbackPort()) + "/x";
    client.setURL(bytes(url));
    // The text is exactly the reason followed by the URL in parentheses.
    EXPECT_EQ(errorOf([&] { client.Get(); }), "Connection refused (" + url + ")");
    // 0 because no reply ever arrived.
    EXPECT_EQ(client.StatusCode(), 0);
}

TEST(HttpClient, StalledServerRaisesATimeOut)
{
    RawListener silent{std::string()};
    // The constructor's argument is the stall limit: with no bytes arriving for 300 ms, the
    // request is ended.
    HttpClient client(300ms);
    client.setURL(bytes(silent.url("/slow")));
    const std::string error = errorOf([&] { client.Get(); });
    EXPECT_NE(error.find("timed out after 300 ms without progress"), std::string::npos) << error;
}

// --- the total deadline ----------------------------------------------------------------

/// A server that answers every request with a body of a byte every 50 ms, for a minute:
/// never stalled, never done.
class TricklingServer
{
public:
    // 1200 bytes at one byte per 50 ms call make 60 s of reply: never quiet long enough to stall,
    // never done within any deadline tested here.
    TricklingServer()
    {
        const auto trickle = [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1200, "text/plain",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(50ms);
                                         return sink.write("x", 1);
                                     });
        };
        server.Get("/trickle", trickle);
        server.Post("/trickle", trickle);
        server.start();
    }
    ScriptedServer server;
};

struct DeadlineCase
{
    const char* name;
    // Each request sets a total deadline of 700 ms itself, except the one that relies on the
    // variable.
    std::function<void(const QByteArray& url)> request; ///< a request of 700 ms at most
    const char* variable; ///< ZORVANE_REQUEST_DEADLINE_MS while it runs; none when null
    const char* message;
};

void PrintTo(const DeadlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class TotalDeadline : public ::testing::TestWithParam<DeadlineCase>
{};

TEST_P(TotalDeadline, EndsATricklingReply)
{
    const TricklingServer trickling;
    // The variable is read from the environment while requests run, so its old value is kept and
    // set back right after the request, before any expectation can end the test.
    const QByteArray old = qgetenv(zorvane::platform::CurlTransfer::kDeadlineVariable);
    if (GetParam().variable) {
        qputenv(zorvane::platform::CurlTransfer::kDeadlineVariable, GetParam().variable);
    } else {
        qunsetenv(zorvane::platform::CurlTransfer::kDeadlineVariable);
    }
    std::string error;
    // -1 is no Kind, so the kind check fails when nothing was raised.
    int kind = -1;
    try {
        GetParam().request(bytes(trickling.server.url("/trickle")));
    } catch (const HttpError& e) {
        error = e.what();
        kind = static_cast<int>(e.kind());
    }
    qputenv(zorvane::platform::CurlTransfer::kDeadlineVariable, old);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    // TimedOut, although bytes keep coming every 50 ms, well under any stall limit: only the total
    // deadline ends the reply.
    EXPECT_EQ(kind, static_cast<int>(HttpError::Kind::TimedOut));
}

// The same deadline ends GET, POST, FormPost and HttpBatch requests with the same message. In the
// last case the variable's 600 ms replaces the client's own 60 s.
INSTANTIATE_TEST_SUITE_P(Requests, TotalDeadline,
                         ::testing::Values(DeadlineCase{"Get",
                                                        [](const QByteArray& url) {
                                                            HttpClient client;
                                                            client.setTotalTimeout(700ms);
                                                            client.setURL(url);
                                                            client.Get();
                                                        },
                                                        nullptr, "Request took longer than 700 ms"},
                                           DeadlineCase{"Post",
                                                        [](const QByteArray& url) {
                                                            HttpClient client;
                                                            client.setTotalTimeout(700ms);
                                                            client.setURL(url);
                                                            client.setSendStream("a=b");
                                                            client.Post();
                                                        },
                                                        nullptr, "Request took longer than 700 ms"},
                                           DeadlineCase{"FormPost",
                                                        [](const QByteArray& url) {
                                                            zorvane::platform::FormPost post;
                                                            post.setTotalTimeout(700ms);
                                                            post.post(url, {QStringLiteral("a=b")});
                                                        },
                                                        nullptr, "Request took longer than 700 ms"},
                                           DeadlineCase{"Batch",
                                                        [](const QByteArray& url) {
                                                            zorvane::platform::HttpBatch batch(
                                                                "agent", QByteArray(), 30s, 700ms);
                                                            batch.wait(batch.start(url), nullptr);
                                                        },
                                                        nullptr, "Request took longer than 700 ms"},
                                           DeadlineCase{"DefaultReplacedByTheVariable",
                                                        [](const QByteArray& url) {
                                                            HttpClient client; // 60 s of its own
                                                            client.setURL(url);
                                                            client.Get();
                                                        },
                                                        "600", "Request took longer than 600 ms"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only an error is required here; its text is not checked.
TEST(HttpClient, OnlyWebAddressesAreFetched)
{
    HttpClient client;
    client.setURL("file:///etc/passwd");
    EXPECT_FALSE(errorOf([&] { client.Get(); }).empty());
}

// --- reply size cap ---------------------------------------------------------------------

class HttpClientReplySize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At-cap sends exactly kMaxReplyBytes bytes and over-cap one byte more, both with a
        // Content-Length the client can see in advance.
        const auto cap = static_cast<size_t>(HttpClient::kMaxReplyBytes);
        m_server.Get("/at-cap", [cap](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(cap, 'x'), "application/octet-stream");
        });
        m_server.Get("/over-cap", [cap](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(cap + 1, 'x'), "application/octet-stream");
        });
        // no Content-Length: the reply only turns out too large while it arrives
        m_server.Get("/streamed", [](const httplib::Request&, httplib::Response& r) {
            // 17 blocks of 1 MiB make 17 MiB, past the 16 MiB the error names. The loop stops as
            // soon as a write fails because the client has gone.
            r.set_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string block(1 << 20, 'y');
                for (int i = 0; i < 17; ++i) {
                    if (!sink.write(block.data(), block.size())) {
                        return false;
                    }
                }
                sink.done();
                return true;
            });
        });
        m_server.start();
    }
    ScriptedServer m_server;
};

TEST_F(HttpClientReplySize, ReplyOfExactlyTheCapArrives)
{
    HttpClient client;
    client.setURL(bytes(m_server.url("/at-cap")));
    // A reply of exactly the cap is still accepted: the limit is not exceeded.
    EXPECT_EQ(client.Get().size(), HttpClient::kMaxReplyBytes);
}

TEST_F(HttpClientReplySize, LargerRepliesRaise)
{
    // Both the announced and the streamed oversize reply must fail with the same message.
    for (const char* path : {"/over-cap", "/streamed"}) {
        HttpClient client;
        client.setURL(bytes(m_server.url(path)));
        const std::string error = errorOf([&] { client.Get(); });
        EXPECT_NE(error.find("larger than 16 MiB"), std::string::npos) << path << ": " << error;
    }
}

// --- what goes on the wire --------------------------------------------------------------

class HttpClientWire : public ::testing::Test
{
protected:
    RawListener m_listener{RawListener::reply("HTTP/1.1 200 OK", "done")};

    /// The single request the listener received.
    std::string request() const
    {
        // Expects exactly one request; when none came it returns an empty string, so the searches
        // that follow fail instead of reading past the end.
        const auto all = m_listener.requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? std::string() : all.front();
    }
};

// With nothing set, a GET goes out as HTTP/1.0 with the default agent, no Referer and no
// Content-Type.
TEST_F(HttpClientWire, GetIsHttp10WithTheDefaultAgentAndNoReferer)
{
    HttpClient client;
    client.setURL(bytes(m_listener.url("/page?w=a&page=2")));
    EXPECT_EQ(client.Get(), "done");

    const std::string wire = request();
    EXPECT_EQ(wire.rfind("GET /page?w=a&page=2 HTTP/1.0\r\n", 0), 0u) << wire;
    EXPECT_NE(wire.find("\r\nUser-Agent: Mozilla/4.0 (compatible; ICS)\r\n"), std::string::npos);
    EXPECT_EQ(wire.find("Referer"), std::string::npos) << wire;
    EXPECT_EQ(wire.find("Content-Type"), std::string::npos) << wire;
}

TEST_F(HttpClientWire, GetCarriesTheAgentAndRefererSet)
{
    HttpClient client;
    client.setURL(bytes(m_listener.url("/detail")));
    client.setAgent("Agent/1.0");
    // setReference is what puts a Referer header on the request.
    client.setReference("http://127.0.0.1:18721/");
    client.Get();

    const std::string wire = request();
    EXPECT_NE(wire.find("\r\nUser-Agent: Agent/1.0\r\n"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nReferer: http://127.0.0.1:18721/\r\n"), std::string::npos) << wire;
}

TEST_F(HttpClientWire, PostSendsTheBodyBytesAsAForm)
{
    const QByteArray body("AppName=J1bmU=S2VzdH&TongjiType===MQ\r\n\xD6\xD0");
    // 36 characters of form text, CR LF and two bytes outside ASCII make 40, the Content-Length
    // expected below.
    ASSERT_EQ(body.size(), 40);
    HttpClient client;
    client.setURL(bytes(m_listener.url("/Tongji")));
    client.setSendStream(body);
    EXPECT_EQ(client.Post(), "done");

    const std::string wire = request();
    EXPECT_EQ(wire.rfind("POST /Tongji HTTP/1.0\r\n", 0), 0u) << wire;
    EXPECT_NE(wire.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << wire;
    EXPECT_NE(wire.find("\r\nContent-Length: 40\r\n"), std::string::npos) << wire;
    // No Expect header, so the server is never asked for an interim reply before the body.
    EXPECT_EQ(wire.find("Expect:"), std::string::npos) << wire;
    // The body bytes arrive unchanged, CR LF and high bytes included, with no encoding applied.
    EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), body.toStdString());
}

// --- one client, several requests -------------------------------------------------------

TEST(HttpClient, ServesSeveralRequestsAndAbortKeepsItUsable)
{
    ScriptedServer server;
    server.Get("/n", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("n", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/n");
    });
    server.start();

    HttpClient client;
    client.setURL(bytes(server.url("/n")));
    EXPECT_EQ(client.Get(), "n");
    // A second Get on the same client gives the same answer.
    EXPECT_EQ(client.Get(), "n");
    // After Abort the client is set to a new URL and used again.
    client.Abort();
    client.setURL(bytes(server.url("/moved")));
    EXPECT_EQ(client.Get(), "n"); // redirects are followed
    // The status is the final reply's 200, not the redirect's own.
    EXPECT_EQ(client.StatusCode(), 200);
}

} // namespace
