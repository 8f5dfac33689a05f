// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server under hostile clients: the real program on loopback ports, attacked the
// way a single client could try to knock it over, and held to its limits: bodies without
// length, too large, chunked past the limit or compressed; floods of header lines; many
// slow connections from one address; idle connections; slow connections from many
// addresses and from one IPv6 network; requests that take too long to arrive; floods of
// logins; floods of costly searches from one address (which take turns with the others'),
// the bounds of the search queues and a stop in the middle of a flood; requests framed two
// ways; control characters in keywords; HTTPS with a certificate authority of the test's
// own; and the notice of a public bind.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/platform/FormPost.h"
#include "core/platform/HttpClient.h"
#include "core/platform/HttpError.h"
#include "protocol/ParamEncoding.h"
#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/storage/ConnectionPool.h"
#include "support/LoopbackClient.h"
#include "support/RawConnection.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;
using namespace std::chrono_literals;
using zorvane::platform::FormPost;
using zorvane::platform::HttpClient;
using zorvane::platform::HttpError;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMemoryGrowthLimitKiB = 10 * 1024;
// Under AddressSanitizer freed memory waits in a quarantine of hundreds of megabytes, so
// the program's resident memory says nothing of what it keeps; the floods still run.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

/// The highest resident memory of a process while the object lives, sampled often.
class PeakMemory
{
public:
    explicit PeakMemory(const ServerProcess& server) : m_server(server)
    {
        m_peak = server.residentKiB();
        m_sampler = std::thread([this] {
            while (!m_done) {
                m_peak = std::max(m_peak.load(), m_server.residentKiB());
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~PeakMemory() { stop(); }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    long stop()
    {
        m_done = true;
        if (m_sampler.joinable()) {
            m_sampler.join();
        }
        return m_peak;
    }

private:
    const ServerProcess& m_server;
    std::atomic<bool> m_done{false};
    std::atomic<long> m_peak{0};
    std::thread m_sampler;
};

/// Runs `work` on `count` threads at once and waits for them.
template <typename Work> void onThreads(int count, Work work)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(work, i);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

std::string chunk(const std::string& data)
{
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

/// Adds `count` names that have every piece of "abcde" but not "abcde" itself: a search
/// for it reads them up to its bounds and finds nothing, the costliest kind.
void addDecoys(const std::string& database, int count)
{
    ConnectionPool pool(database);
    const auto connection = pool.acquire();
    std::vector<Ed2kLink> links;
    for (int i = 0; i < count; ++i) {
        Ed2kLink link;
        link.name = "Abcd.Xcde." + std::to_string(i) + ".avi";
        link.size = 5000 + i;
        link.hash = std::string(32, 'E');
        links.push_back(link);
    }
    Catalogue(*connection).addBatch(links);
}

/// `request` sent one after the other, each on a connection of its own, from each of
/// `connections` threads per address in `from` (IPv4 or IPv6), until the object goes; what
/// came back is counted by status.
class RequestFlood
{
public:
    RequestFlood(int port, std::string request, std::vector<std::string> from, int connections)
    {
        for (const std::string& address : from) {
            for (int i = 0; i < connections; ++i) {
                m_threads.emplace_back([this, port, request, address] {
                    while (m_flooding) {
                        RawConnection connection(port, address.c_str());
                        record(connection.send(request) ? connection.readReply() : std::string());
                    }
                });
            }
        }
    }
    ~RequestFlood() { stop(); }
    RequestFlood(const RequestFlood&) = delete;
    RequestFlood& operator=(const RequestFlood&) = delete;

    void stop()
    {
        m_flooding = false;
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    /// Waits until `count` replies of `status` came back (at most 30 s).
    void waitFor(int status, int count) const
    {
        const auto until = Clock::now() + 30s;
        while (statuses()[status] < count && Clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
    }

    /// Replies by status (0: none came, the connection failed or closed).
    std::map<int, int> statuses() const
    {
        const std::lock_guard guard(m_lock);
        return m_statuses;
    }

    /// One reply, in full, of each status that came but 200 and 0.
    std::map<int, std::string> refusals() const
    {
        const std::lock_guard guard(m_lock);
        return m_refusals;
    }

private:
    void record(const std::string& reply)
    {
        const std::lock_guard guard(m_lock);
        const int status = reply.empty() ? 0 : replyStatus(reply);
        ++m_statuses[status];
        if (status != 200 && status != 0) {
            m_refusals.emplace(status, reply);
        }
    }

    mutable std::mutex m_lock;
    std::map<int, int> m_statuses;
    std::map<int, std::string> m_refusals;
    std::atomic<bool> m_flooding{true};
    std::vector<std::thread> m_threads;
};

class ServerHardeningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ConnectionPool pool(database());
        const auto connection = pool.acquire();
        Catalogue catalogue(*connection);
        for (int i = 0; i < 12; ++i) {
            Ed2kLink link;
            link.name = "Silent.River.Part" + std::to_string(i) + (i % 3 == 0 ? ".mkv" : ".avi");
            link.size = 1048576LL * (i + 1);
            link.hash = std::string(30, 'D') + (i < 10 ? "0" : "") + std::to_string(i);
            catalogue.add(link);
        }
        Accounts(*connection).add("alice", "secret12");
    }

    std::string database() const { return m_database.address(); }

    void startServer(std::vector<std::string> options = {})
    {
        m_server = std::make_unique<ServerProcess>(database(), std::move(options));
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
    }

    static std::string searchBody(const QString& keywords)
    {
        return FormPost::encodeForm({QStringLiteral("GetType=") + EncodeParam(QStringLiteral("1")),
                                     QStringLiteral("Value1=") + EncodeParam(keywords)})
            .toStdString();
    }

    static std::string postRequest(const std::string& path, const std::string& body)
    {
        return "POST " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    /// POST /PellowinSearch as the client sends it, on a connection of its own from
    /// `from`; the whole reply.
    std::string search(const QString& keywords, const char* from = "127.0.0.1")
    {
        RawConnection connection(m_server->servicePort(), from);
        EXPECT_TRUE(connection.send(postRequest("/PellowinSearch", searchBody(keywords))));
        return connection.readReply();
    }

    /// The number of results of a search answered with 200; -1 otherwise.
    int resultCount(const QString& keywords)
    {
        const std::string reply = search(keywords);
        if (replyStatus(reply) != 200) {
            return -1;
        }
        const auto json = nlohmann::json::parse(replyBody(reply), nullptr, false);
        return json.is_array() && !json.empty() ? json[0]["count"].get<int>() : -1;
    }

    /// The times `count` searches for "river" from 127.0.0.1 took one after the other, in
    /// ms, sorted; each must find the 12 rivers.
    std::vector<double> searchLatencies(int count)
    {
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            const auto started = Clock::now();
            const int found = resultCount(QStringLiteral("river"));
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            EXPECT_EQ(found, 12) << "search " << i;
        }
        std::sort(ms.begin(), ms.end());
        return ms;
    }

    /// Searches for "abcde" (see addDecoys) from `connections` threads per address.
    std::unique_ptr<RequestFlood> costlySearches(std::vector<std::string> from, int connections)
    {
        return std::make_unique<RequestFlood>(m_server->servicePort(),
                                              postRequest("/PellowinSearch", searchBody("abcde")),
                                              std::move(from), connections);
    }

    bool accountExists(const std::string& name, const std::string& password)
    {
        ConnectionPool pool(database());
        const auto connection = pool.acquire();
        return Accounts(*connection).verify(name, password);
    }

    TempFolder m_folder;
    TestDatabase m_database{"server.db"};
    std::unique_ptr<ServerProcess> m_server;
};

struct HeadRefusal
{
    const char* label;
    std::string request;
    int status;

    friend void PrintTo(const HeadRefusal& c, std::ostream* out) { *out << c.label; }
};

class HeadRefusals : public ServerHardeningTest, public testing::WithParamInterface<HeadRefusal>
{};

TEST_P(HeadRefusals, AnswerBeforeTheBodyIsRead)
{
    startServer();
    RawConnection connection(m_server->servicePort());
    ASSERT_TRUE(connection.send(GetParam().request));
    const std::string reply = connection.readReply();
    EXPECT_EQ(replyStatus(reply), GetParam().status) << reply;
    EXPECT_FALSE(replyBody(reply).empty()) << "a readable reason";
    EXPECT_TRUE(connection.closedByServer(30s));
    EXPECT_NE(m_server->log().find(" /Tongji " + std::to_string(GetParam().status)),
              std::string::npos);
    EXPECT_EQ(m_server->log().find("/embedded"), std::string::npos)
        << "a request hidden in the body was answered";
    EXPECT_EQ(replyBody(reply).find("required in the client"), std::string::npos)
        << "refused before the endpoint saw the body";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeadRefusals,
    testing::Values(
        HeadRefusal{"post_without_length",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\n\r\nAppName=x&TongjiType=y", 411},
        HeadRefusal{"post_without_length_http10", "POST /Tongji HTTP/1.0\r\n\r\nAppName=x", 411},
        HeadRefusal{"announced_over_the_limit",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 65537\r\n\r\n", 413},
        HeadRefusal{"announced_far_over_the_limit",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 20000000000\r\n\r\n", 413},
        HeadRefusal{"gzip_body",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Encoding: gzip\r\n"
                    "Content-Length: 20\r\n\r\n\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03",
                    415},
        HeadRefusal{"deflate_chunked_body",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Encoding: deflate\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n",
                    415},
        HeadRefusal{"identity_encoding",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Encoding: identity\r\n"
                    "Content-Length: 3\r\n\r\nabc",
                    415},
        // A body framed two ways could hide a second request in it.
        HeadRefusal{
            "length_then_chunked",
            "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 6\r\n"
            "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /embedded HTTP/1.1\r\nHost: t\r\n\r\n",
            400},
        HeadRefusal{"chunked_then_length",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n"
                    "Content-Length: 40\r\n\r\n0\r\n\r\nGET /embedded HTTP/1.1\r\nHost: t\r\n\r\n",
                    400},
        HeadRefusal{"blank_before_colon",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length : 37\r\n\r\n"
                    "GET /embedded HTTP/1.1\r\nHost: t\r\n\r\n",
                    400},
        HeadRefusal{"http11_without_host",
                    "POST /Tongji HTTP/1.1\r\nContent-Length: 22\r\n\r\nAppName=x&TongjiType=y",
                    400},
        HeadRefusal{"gzip_then_chunked",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
                    400},
        HeadRefusal{"two_lengths",
                    "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n"
                    "Content-Length: 30\r\n\r\nabc",
                    400}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ServerHardeningTest, ChunkedBodiesUpToTheLimitAndCutOffPastIt)
{
    startServer();
    const std::string head = "POST /register HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
    {
        RawConnection connection(m_server->servicePort());
        ASSERT_TRUE(connection.send(head + chunk("name=chunked&password=long+enough") +
                                    chunk("&confirm=long+enough") + "0\r\n\r\n"));
        EXPECT_EQ(replyStatus(connection.readReply()), 200);
        EXPECT_TRUE(accountExists("chunked", "long enough"));
    }
    // The same form with a padding field that takes the body past 64 KiB, sent in 8 KiB
    // chunks for as long as the server reads them (up to 64 MiB). Past the refusal the
    // server drops at most 4 MiB before it closes; the sockets' buffers take some more.
    RawConnection connection(m_server->servicePort());
    ASSERT_TRUE(
        connection.send(head + chunk("name=chunky&password=long+enough&confirm=long+enough&pad=")));
    const std::string padding(8192, 'A');
    std::size_t sent = 0;
    while (sent < 64 * 1024 * 1024 && connection.send(chunk(padding))) {
        sent += padding.size();
    }
    const std::string reply = connection.readReply();
    EXPECT_EQ(replyStatus(reply), 413) << reply.substr(0, 200);
    EXPECT_NE(replyBody(reply).find("65536"), std::string::npos);
    EXPECT_LT(sent, 32u * 1024 * 1024) << "the server stopped reading";
    EXPECT_FALSE(accountExists("chunky", "long enough"));
    EXPECT_NE(m_server->log().find("POST /register 413"), std::string::npos);
}

TEST_F(ServerHardeningTest, EarlyRefusalsArriveWhileTheClientStillSends)
{
    // A client that sends its whole body without reading (3 MB, far past the 64 KiB
    // limit) and only then reads. A server that closes on it with its bytes unread resets
    // the connection: the client's sending fails, and a client on a slower line loses the
    // refusal it had not read yet. The server reads and drops the rest instead (up to a
    // bound), so the body goes out, the refusal is read and the connection ends cleanly.
    startServer();
    struct Case
    {
        const char* what;
        std::string head;
        bool chunked;
        int status;
    };
    const Case cases[] = {
        {"chunked_past_the_limit",
         "POST /Tongji HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n", true, 413},
        {"announced_too_large",
         "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 3145728\r\n\r\n", false, 413},
        {"encoded_body",
         "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Encoding: gzip\r\n"
         "Content-Length: 3145728\r\n\r\n",
         false, 415},
    };
    const std::string piece(64 * 1024, 'x');
    for (const Case& c : cases) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(attempt));
            RawConnection connection(m_server->servicePort());
            ASSERT_TRUE(connection.send(c.head));
            bool allSent = true;
            for (std::size_t sent = 0; allSent && sent < 3 * 1024 * 1024; sent += piece.size()) {
                allSent = connection.send(c.chunked ? chunk(piece) : piece);
            }
            EXPECT_TRUE(allSent) << "the server reset the connection while the client sent";
            const std::string reply = connection.readReply(10s);
            EXPECT_EQ(replyStatus(reply), c.status) << reply.substr(0, 200);
            EXPECT_TRUE(connection.closedByServer(10s));
        }
    }
    // The server still answers.
    EXPECT_EQ(resultCount(QStringLiteral("river")), 12);
}

TEST_F(ServerHardeningTest, BodyFloodLeavesMemoryFlat)
{
    startServer();
    ASSERT_EQ(resultCount(QStringLiteral("river")), 12);
    const long before = m_server->residentKiB();
    PeakMemory peak(*m_server);
    std::atomic<long long> offered{0};
    // Eight clients, each sending over and over: a chunked body without end, a body
    // announced at 50 MB and sent, a compressed body, a body without length.
    onThreads(8, [&](int) {
        const std::string block(64 * 1024, 'B');
        for (int round = 0; round < 3; ++round) {
            {
                RawConnection c(m_server->servicePort());
                c.send("POST /Tongji HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n");
                for (int i = 0; i < 64 && c.send(chunk(block)); ++i) {
                    offered += static_cast<long long>(block.size());
                }
            }
            {
                RawConnection c(m_server->servicePort());
                c.send("POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 50000000\r\n\r\n");
                for (int i = 0; i < 64 && c.send(block); ++i) {
                    offered += static_cast<long long>(block.size());
                }
            }
            {
                RawConnection c(m_server->servicePort());
                c.send("POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Encoding: gzip\r\n"
                       "Content-Length: 4000000\r\n\r\n");
                for (int i = 0; i < 60 && c.send(block); ++i) {
                    offered += static_cast<long long>(block.size());
                }
            }
            {
                RawConnection c(m_server->servicePort());
                c.send("POST /Tongji HTTP/1.0\r\n\r\n");
                for (int i = 0; i < 64 && c.send(block); ++i) {
                    offered += static_cast<long long>(block.size());
                }
            }
        }
    });
    const long highest = peak.stop();
    std::printf("body flood: %lld MB offered, server memory %ld KiB before, peak %ld KiB\n",
                offered.load() / 1000000, before, highest);
    if (kMemoryMeasured) {
        EXPECT_LT(highest - before, kMemoryGrowthLimitKiB);
    }
    EXPECT_EQ(resultCount(QStringLiteral("river")), 12);
}

TEST_F(ServerHardeningTest, HeaderFloodIsRefusedAndMemoryStaysFlat)
{
    startServer();
    // A head well within the limit (about 20 KiB in 200 lines) is served.
    {
        std::string head = "GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n";
        for (int i = 0; i < 200; ++i) {
            head += "X-Note-" + std::to_string(i) + ": " + std::string(90, 'n') + "\r\n";
        }
        RawConnection connection(m_server->servicePort());
        ASSERT_TRUE(connection.send(head + "\r\n"));
        EXPECT_EQ(replyStatus(connection.readReply()), 200);
        // One of 40 KiB is not.
        for (int i = 200; i < 400; ++i) {
            head += "X-Note-" + std::to_string(i) + ": " + std::string(90, 'n') + "\r\n";
        }
        RawConnection larger(m_server->servicePort());
        larger.send(head + "\r\n");
        EXPECT_EQ(replyStatus(larger.readReply()), 431);
    }
    const long before = m_server->residentKiB();
    PeakMemory peak(*m_server);
    // Four clients each try to send 24 MB of header lines (95 MB in all).
    std::mutex lock;
    std::vector<int> statuses;
    std::atomic<long long> accepted{0};
    onThreads(4, [&](int) {
        RawConnection connection(m_server->servicePort());
        connection.send("GET / HTTP/1.1\r\nHost: t\r\n");
        std::string lines;
        for (int i = 0; i < 1000; ++i) {
            lines += "X-Flood-" + std::to_string(i) + ": " + std::string(12, 'f') + "\r\n";
        }
        for (long long sent = 0; sent < 24'000'000; sent += static_cast<long long>(lines.size())) {
            if (!connection.send(lines)) {
                break;
            }
            accepted += static_cast<long long>(lines.size());
        }
        const int status = replyStatus(connection.readReply(10s));
        std::lock_guard guard(lock);
        statuses.push_back(status);
    });
    const long highest = peak.stop();
    std::printf("header flood: %lld KB written before the server stopped reading, server memory "
                "%ld KiB before, peak %ld KiB\n",
                accepted.load() / 1000, before, highest);
    for (const int status : statuses) {
        EXPECT_TRUE(status == 431 || status == 0) << status; // 0: closed without a reply
    }
    EXPECT_LT(accepted.load(), 4 * 24'000'000LL) << "the server stopped reading";
    if (kMemoryMeasured) {
        EXPECT_LT(highest - before, kMemoryGrowthLimitKiB);
    }
    EXPECT_EQ(resultCount(QStringLiteral("river")), 12);
}

TEST_F(ServerHardeningTest, SlowClientsFromOneAddressHoldNobodyElse)
{
    startServer();
    // 200 connections from 127.0.0.2 begin a request and send a byte of it now and then.
    std::vector<RawConnection> slow;
    for (int i = 0; i < 200; ++i) {
        slow.emplace_back(m_server->servicePort(), "127.0.0.2");
        ASSERT_TRUE(slow.back().connected());
        slow.back().send("GET / HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    }
    std::atomic<bool> attacking{true};
    std::atomic<int> rounds{0};
    std::thread trickle([&] {
        while (attacking) {
            for (RawConnection& connection : slow) {
                connection.send("s");
            }
            ++rounds;
            std::this_thread::sleep_for(300ms);
        }
    });
    while (rounds < 3) {
        std::this_thread::sleep_for(50ms);
    }
    // Meanwhile a search from another address is answered.
    const auto started = Clock::now();
    const std::string reply = search(QStringLiteral("river"), "127.0.0.1");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const int roundsBefore = rounds;
    EXPECT_EQ(replyStatus(reply), 200);
    EXPECT_EQ(nlohmann::json::parse(replyBody(reply))[0]["count"], 12);
    std::printf("search answered in %.1f ms while 200 slow connections trickled\n", ms);

    // The attack went on throughout; of its connections, the server kept at most 32.
    while (rounds < roundsBefore + 2) {
        std::this_thread::sleep_for(50ms);
    }
    attacking = false;
    trickle.join();
    std::size_t open = 0;
    for (RawConnection& connection : slow) {
        open += connection.closedByServer(20ms) ? 0 : 1;
    }
    EXPECT_GE(open, 1u);
    EXPECT_LE(open, 32u);
}

TEST_F(ServerHardeningTest, IdleConnectionsAreClosedAfterTheTimeOut)
{
    startServer({"--idle-timeout", "1"});
    RawConnection silent(m_server->servicePort());
    RawConnection halfway(m_server->servicePort());
    ASSERT_TRUE(halfway.send("GET / HTTP/1.1\r\nHost: t\r\n"));
    RawConnection keptAlive(m_server->servicePort());
    ASSERT_TRUE(keptAlive.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(replyStatus(keptAlive.readReply()), 200);
    EXPECT_TRUE(silent.closedByServer(60s));
    EXPECT_TRUE(halfway.closedByServer(60s));
    EXPECT_TRUE(keptAlive.closedByServer(60s));
}

TEST_F(ServerHardeningTest, ConnectionsInTotalAreCapped)
{
    startServer({"--max-connections", "8", "--max-per-address", "100", "--threads", "2"});
    const int idle = m_server->openSockets();
    // Twenty clients begin a request; past the cap they are closed on arrival.
    std::vector<RawConnection> held;
    for (int i = 0; i < 20; ++i) {
        held.emplace_back(m_server->servicePort());
        held.back().send("GET / HTTP/1.1\r\n");
    }
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        taken = std::max(taken, m_server->openSockets() - idle);
    }
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, 8);
    std::size_t closed = 0;
    for (RawConnection& connection : held) {
        closed += connection.closedByServer(100ms) ? 1 : 0;
    }
    EXPECT_GE(closed, 12u);
    held.clear();
    // Room again once the server has seen them go.
    int count = -1;
    for (int attempt = 0; attempt < 200 && count != 12; ++attempt) {
        std::this_thread::sleep_for(50ms);
        count = resultCount(QStringLiteral("river"));
    }
    EXPECT_EQ(count, 12);
}

TEST_F(ServerHardeningTest, ControlCharactersInKeywordsAreBlanks)
{
    startServer();
    const int expected = resultCount(QStringLiteral("river mkv"));
    ASSERT_EQ(expected, 4);
    for (const QString& keywords :
         {QStringLiteral("river") + QChar(u'\0') + QStringLiteral("mkv"),
          QStringLiteral("river\tmkv"), QStringLiteral("\x01river\x1fmkv\x7f"),
          QChar(u'\0') + QStringLiteral("river mkv\r\n")}) {
        EXPECT_EQ(resultCount(keywords), expected) << keywords.toStdString();
    }
    // Nothing but control characters: blank keywords, so the luck of the whole catalogue.
    EXPECT_EQ(resultCount(QString(3, QChar(u'\0'))), 12);

    const auto sitePage = [&](const std::string& w) {
        RawConnection connection(m_server->sitePort());
        connection.send("GET /s.php?w=" + w + "&order=0 HTTP/1.1\r\nHost: t\r\n\r\n");
        return connection.readReply();
    };
    const std::string plain = sitePage("river+mkv");
    ASSERT_EQ(replyStatus(plain), 200);
    EXPECT_NE(plain.find("找到4个资源"), std::string::npos);
    for (const char* w : {"river%00mkv", "%00river%09mkv%0D%0A", "river%C2%85mkv"}) {
        const std::string page = sitePage(w);
        EXPECT_EQ(replyStatus(page), 200) << w;
        EXPECT_NE(page.find("找到4个资源"), std::string::npos) << w;
    }
    EXPECT_EQ(m_server->log().find(" 500 "), std::string::npos) << m_server->log();
}

TEST_F(ServerHardeningTest, RoutesAnswerHeadUnknownPathsAndOtherMethods)
{
    startServer();
    const auto ask = [&](const std::string& request) {
        RawConnection connection(m_server->servicePort());
        connection.send(request);
        return connection.readReply(10s);
    };
    const std::string head = ask("HEAD / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(replyStatus(head), 200);
    EXPECT_EQ(replyBody(head), "");
    EXPECT_EQ(replyStatus(ask("GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n")), 404);
    const std::string put = ask("PUT /Login HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(replyStatus(put), 405);
    EXPECT_NE(put.find("Allow: POST"), std::string::npos);
}

TEST_F(ServerHardeningTest, TheLogEscapesWhatCouldForgeOrTurnALine)
{
    startServer();
    RawConnection connection(m_server->servicePort());
    ASSERT_TRUE(connection.send("GET /%E2%80%AEgpj.exe%0A2026-01-01T00:00:00Z%C2%85%FF HTTP/1.1\r\n"
                                "Host: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(replyStatus(connection.readReply()), 404);
    EXPECT_TRUE(connection.closedByServer(30s)); // the line is written by then
    EXPECT_NE(m_server->log().find(
                  " GET /\\xE2\\x80\\xAEgpj.exe\\x0A2026-01-01T00:00:00Z\\xC2\\x85\\xFF 404 "),
              std::string::npos)
        << m_server->log();
}

TEST_F(ServerHardeningTest, ServesHttpsTheClientTrustsThroughItsCaFile)
{
    ASSERT_TRUE(makeCertificates(m_folder));
    startServer(
        {"--tls-cert", m_folder.file("server.pem"), "--tls-key", m_folder.file("server.key")});
    ASSERT_EQ(m_server->serviceUrl().rfind("https://127.0.0.1:", 0), 0u) << m_server->log();
    ASSERT_EQ(m_server->siteUrl().rfind("https://127.0.0.1:", 0), 0u);

    const QByteArray searchUrl =
        QByteArray::fromStdString(m_server->serviceUrl()) + "/PellowinSearch";
    const QStringList form = {QStringLiteral("GetType=") + EncodeParam(QStringLiteral("1")),
                              QStringLiteral("Value1=") + EncodeParam(QStringLiteral("river"))};
    // Not trusted by the system's authorities.
    ::unsetenv("ZORVANE_CA_FILE");
    EXPECT_THROW(FormPost().post(searchUrl, form), HttpError);

    ::setenv("ZORVANE_CA_FILE", m_folder.file("ca.pem").c_str(), 1);
    const auto reply = nlohmann::json::parse(FormPost().post(searchUrl, form).toStdString());
    EXPECT_EQ(reply[0]["count"], 12);
    HttpClient site;
    site.setURL(QByteArray::fromStdString(m_server->siteUrl() + "/s.php?w=river&order=0"));
    const QString page = QString::fromUtf8(site.Get());
    EXPECT_TRUE(page.contains(QString::fromStdString(m_server->siteUrl() + "/file/")));
    ::unsetenv("ZORVANE_CA_FILE");

    // Plain HTTP on the port gets no HTTP answer.
    RawConnection plain(m_server->servicePort());
    plain.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(replyStatus(plain.readReply(10s)), 0);
}

TEST_F(ServerHardeningTest, RefusesAKeyThatIsNotTheCertificates)
{
    ASSERT_TRUE(makeCertificates(m_folder));
    ServerProcess server(database(), {"--tls-cert", m_folder.file("server.pem"), "--tls-key",
                                      m_folder.file("other.key")});
    std::string error;
    EXPECT_FALSE(server.start(error));
    EXPECT_NE(server.log().find("HTTPS"), std::string::npos) << server.log();

    ServerProcess missing(database(), {"--tls-cert", m_folder.file("nothing.pem"), "--tls-key",
                                       m_folder.file("server.key")});
    EXPECT_FALSE(missing.start(error));
    EXPECT_NE(missing.log().find("cannot read the certificate"), std::string::npos)
        << missing.log();

    // A file without end is read no further than a PEM file could go.
    ServerProcess endless(database(),
                          {"--tls-cert", "/dev/zero", "--tls-key", m_folder.file("server.key")});
    EXPECT_FALSE(endless.start(error));
    EXPECT_NE(endless.log().find("larger than 1 MiB"), std::string::npos) << endless.log();
}

TEST_F(ServerHardeningTest, APublicBindIsAnnouncedWithItsLimits)
{
    startServer({"--bind", "0.0.0.0", "--max-per-address", "16"});
    const std::string log = m_server->log();
    const std::size_t notice = log.find("the service is public");
    ASSERT_NE(notice, std::string::npos) << log;
    const std::string line = log.substr(log.rfind('\n', notice) + 1,
                                        log.find('\n', notice) - log.rfind('\n', notice) - 1);
    for (const char* limit : {"65536 bytes", "32768 bytes", "1000 connections", "16 per address",
                              "15 s", "plain HTTP"}) {
        EXPECT_NE(line.find(limit), std::string::npos) << limit << " in " << line;
    }
    EXPECT_EQ(m_server->stop(), 0);

    startServer({"--bind", "127.0.0.2"});
    EXPECT_EQ(m_server->log().find("public"), std::string::npos) << m_server->log();
}

/// Connections that each begin a request and send one more byte of it now and then; a
/// connection the server closes is opened again at once, as an attacker would.
class Trickle
{
public:
    Trickle(int port, std::vector<std::string> addresses, int perAddress)
        : m_port(port), m_addresses(std::move(addresses)), m_perAddress(perAddress)
    {
        for (const std::string& from : m_addresses) {
            for (int i = 0; i < perAddress; ++i) {
                m_connections.push_back(open(from));
            }
        }
        m_thread = std::thread([this] {
            while (!m_done) {
                for (std::size_t i = 0; i < m_connections.size(); ++i) {
                    if (m_connections[i]->closedByServer(0ms) || !m_connections[i]->send("s")) {
                        m_connections[i] = open(m_addresses[i / m_perAddress]);
                        ++m_reopened;
                    }
                }
                ++m_rounds;
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~Trickle() { stop(); }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    void waitRounds(int count) const
    {
        const int target = m_rounds + count;
        while (m_rounds < target) {
            std::this_thread::sleep_for(20ms);
        }
    }

    /// Stops trickling; the connections the server still holds open.
    std::size_t stop()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        std::size_t open = 0;
        for (const auto& connection : m_connections) {
            open += connection->closedByServer(20ms) ? 0 : 1;
        }
        return open;
    }

    int reopened() const { return m_reopened; }

private:
    std::unique_ptr<RawConnection> open(const std::string& from) const
    {
        auto connection = std::make_unique<RawConnection>(m_port, from.c_str());
        connection->send("GET / HTTP/1.1\r\nHost: t\r\nX-Slow: ");
        return connection;
    }

    int m_port;
    std::vector<std::string> m_addresses;
    int m_perAddress;
    std::vector<std::unique_ptr<RawConnection>> m_connections;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_rounds{0};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

TEST_F(ServerHardeningTest, ATrickleFromManyAddressesLeavesRoomForNewOnes)
{
    // Scaled down: 40 places, 8 per address; ten addresses trickle on 8 connections each.
    startServer({"--max-connections", "40", "--max-per-address", "8", "--threads", "2"});
    std::vector<std::string> attackers;
    for (int i = 2; i < 12; ++i) {
        attackers.push_back("127.0.0." + std::to_string(i));
    }
    Trickle trickle(m_server->servicePort(), attackers, 8);
    trickle.waitRounds(3);
    // Clients from fresh addresses, one after another, are answered throughout.
    for (int round = 0; round < 6; ++round) {
        const std::string from = "127.0.1." + std::to_string(round + 1);
        const auto started = Clock::now();
        const std::string reply = search(QStringLiteral("river"), from.c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        EXPECT_EQ(replyStatus(reply), 200) << "from " << from;
        std::printf("fresh client %s answered in %.1f ms while 80 connections trickled\n",
                    from.c_str(), ms);
        trickle.waitRounds(1);
    }
    const std::size_t open = trickle.stop();
    std::printf("trickle: %zu connections still open, %d opened again\n", open, trickle.reopened());
    EXPECT_GE(open, 1u) << "the attack went on throughout";
    EXPECT_LE(open, 40u);
}

TEST_F(ServerHardeningTest, AHeadOrBodyThatTakesTooLongIsCutOff)
{
    startServer({"--request-timeout", "2", "--idle-timeout", "30"});
    // One byte every 100 ms resets the idle time-out each time; the request's own deadline
    // still passes.
    struct Case
    {
        const char* label;
        std::string start;
    };
    for (const Case& c :
         {Case{"head", "GET / HTTP/1.1\r\nHost: t\r\nX-Slow: "},
          Case{"body", "POST /Tongji HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n\r\nAppName="}}) {
        RawConnection connection(m_server->servicePort());
        ASSERT_TRUE(connection.send(c.start));
        bool closed = false;
        for (int i = 0; i < 300 && !closed; ++i) {
            closed = !connection.send("s") || connection.closedByServer(100ms);
        }
        EXPECT_TRUE(closed) << c.label;
    }
    // A request sent at once is served as before, and so is the next on its connection.
    RawConnection prompt(m_server->servicePort());
    ASSERT_TRUE(prompt.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(replyStatus(prompt.readReply()), 200);
    std::this_thread::sleep_for(2500ms); // past the deadline, within the idle time-out
    ASSERT_TRUE(prompt.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(replyStatus(prompt.readReply()), 200);
}

/// Runs only in a private network namespace that routes fd00:64::/64 and fd00:65::/64 to
/// this machine (tests/support/private-ipv6.sh, as ctest runs it).
TEST_F(ServerHardeningTest, ConnectionsOfOneIpv6NetworkCountTogether)
{
    if (std::getenv("ZORVANE_TEST_PRIVATE_IPV6") == nullptr) {
        GTEST_SKIP() << "needs the private IPv6 namespace of private-ipv6.sh";
    }
    startServer({"--bind", "::", "--max-per-address", "8"});
    // 60 addresses of one /64, one slow connection each.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 1; i <= 60; ++i) {
        const std::string from = "fd00:64::" + std::to_string(i);
        slow.push_back(std::make_unique<RawConnection>(m_server->servicePort(), from.c_str()));
        ASSERT_TRUE(slow.back()->connected()) << from;
        slow.back()->send("GET / HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    }
    // Another network is served meanwhile.
    RawConnection other(m_server->servicePort(), "fd00:65::1");
    ASSERT_TRUE(other.send(postRequest("/PellowinSearch", searchBody(QStringLiteral("river")))));
    EXPECT_EQ(replyStatus(other.readReply()), 200);
    std::size_t open = 0;
    for (const auto& connection : slow) {
        open += connection->closedByServer(20ms) ? 0 : 1;
    }
    EXPECT_LE(open, 8u);
    EXPECT_GE(open, 1u);
}

TEST_F(ServerHardeningTest, LoginFloodLeavesSearchesAnsweredAndMemoryBounded)
{
    // Eight threads serve connections; passwords are checked on two of their own, with
    // four logins waiting at most.
    startServer({"--threads", "8", "--login-threads", "2", "--login-queue", "4", "--login-failures",
                 "1000000"});
    ASSERT_EQ(resultCount(QStringLiteral("river")), 12);
    const std::vector<double> quiet = searchLatencies(20);

    const long before = m_server->residentKiB();
    PeakMemory peak(*m_server);
    std::atomic<bool> flooding{true};
    std::mutex lock;
    std::vector<LoopbackReply> replies;
    std::vector<std::thread> flood;
    for (int i = 0; i < 16; ++i) {
        flood.emplace_back([&, i] {
            const std::string from = "127.0.2." + std::to_string(i + 1);
            while (flooding) {
                auto reply = sendRequest({from, m_server->servicePort(), "POST", "/Login",
                                          ::loginBody("alice", "wrong password")});
                std::lock_guard guard(lock);
                replies.push_back(reply.value_or(LoopbackReply{}));
            }
        });
    }
    std::this_thread::sleep_for(300ms);
    const std::vector<double> loaded = searchLatencies(20);
    flooding = false;
    for (auto& thread : flood) {
        thread.join();
    }
    const long highest = peak.stop();
    std::printf("search median %.1f ms, slowest %.1f ms unloaded; %.1f ms and %.1f ms under "
                "a flood of %zu logins; server memory %ld KiB before, peak %ld KiB\n",
                quiet[quiet.size() / 2], quiet.back(), loaded[loaded.size() / 2], loaded.back(),
                replies.size(), before, highest);

    int refused = 0;
    for (const LoopbackReply& reply : replies) {
        ASSERT_TRUE(reply.status == 200 || reply.status == 503) << reply.status << reply.head;
        if (reply.status == 503) {
            ++refused;
            EXPECT_FALSE(reply.header("Retry-After").empty()) << reply.head;
        } else {
            EXPECT_EQ(reply.body, R"({"LoginState":0})");
        }
    }
    EXPECT_GT(refused, 0) << "the queue of four filled";
    if (kMemoryMeasured) {
        // Each check takes 64 MiB; two run at once, never eight.
        EXPECT_LT(highest - before, 3 * 64 * 1024L);
    }
    const auto success = sendRequest(
        {"127.0.0.1", m_server->servicePort(), "POST", "/Login", ::loginBody("alice", "secret12")});
    ASSERT_TRUE(success);
    EXPECT_EQ(success->body, R"({"LoginState":1})");
    EXPECT_EQ(m_server->log().find(" 500 "), std::string::npos);
}

double median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

TEST_F(ServerHardeningTest, CostlySearchesFromOneAddressWaitTheirTurn)
{
    // 127.0.0.2 floods searches that read 2,000 names and match none, from eight
    // connections at once, with a budget that never runs out. Its searches wait in the
    // search pool and run one at a time, so a thread is left for 127.0.0.1, whose searches
    // are answered in full meanwhile. The order of the turns is WorkPoolTest's; the
    // latencies are printed to compare, not judged (zorvane-server-bench --attacks
    // empty-search measures them).
    addDecoys(database(), 5000);
    startServer({"--search-limit", "1000000000"});
    ASSERT_EQ(resultCount(QStringLiteral("river")), 12);
    const auto searchJobs = [this] {
        const auto metrics =
            sendRequest({"127.0.0.1", m_server->servicePort(), "GET", "/metrics", {}});
        EXPECT_TRUE(metrics);
        const auto gauge = [&](const std::string& state) {
            const std::string name = "zorvane_work_jobs{pool=\"search\",state=\"" + state + "\"}";
            const auto value = metrics ? metricSample(metrics->body, name) : std::nullopt;
            EXPECT_TRUE(value) << name;
            return value ? static_cast<int>(*value) : -1;
        };
        return std::pair{gauge("running"), gauge("waiting")};
    };

    std::vector<double> quiet, loaded;
    int during = 0;
    int mostRunning = 0;
    int mostWaiting = 0;
    std::map<int, int> floodStatuses;
    for (int round = 0; round < 4; ++round) {
        const std::vector<double> calm = searchLatencies(20);
        quiet.insert(quiet.end(), calm.begin(), calm.end());
        const auto flood = costlySearches({"127.0.0.2"}, 8);
        flood->waitFor(200, 16);
        for (int sample = 0; sample < 20; ++sample) {
            const auto [running, waiting] = searchJobs();
            mostRunning = std::max(mostRunning, running);
            mostWaiting = std::max(mostWaiting, waiting);
        }
        const int before = flood->statuses()[200];
        const std::vector<double> hit = searchLatencies(20); // each finds the 12 rivers
        loaded.insert(loaded.end(), hit.begin(), hit.end());
        during += flood->statuses()[200] - before;
        flood->stop();
        for (const auto& [status, count] : flood->statuses()) {
            floodStatuses[status] += count;
        }
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(loaded.begin(), loaded.end());
    std::printf("search median %.2f ms, slowest %.2f ms unloaded; %.2f ms and %.2f ms while "
                "127.0.0.2 had %d costly searches answered; its searches running at most %d, "
                "waiting at most %d\n",
                median(quiet), quiet.back(), median(loaded), loaded.back(), during, mostRunning,
                mostWaiting);
    EXPECT_GT(during, 0) << "the flood went on beside the searches of 127.0.0.1";
    // Eight searches in flight, never more than one of them running.
    EXPECT_EQ(mostRunning, 1);
    EXPECT_GE(mostWaiting, 1) << "the flood waited its turns in the pool";
    // The flood's searches were all answered: eight in flight fit its queue.
    ASSERT_EQ(floodStatuses.size(), 1u);
    EXPECT_EQ(floodStatuses.begin()->first, 200);
}

struct QueueBound
{
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> floodFrom;
    int connections;
    int status;         ///< of the refusals
    const char* reason; ///< as /metrics counts them

    friend void PrintTo(const QueueBound& c, std::ostream* out) { *out << c.label; }
};

class SearchQueueBounds : public ServerHardeningTest, public testing::WithParamInterface<QueueBound>
{};

TEST_P(SearchQueueBounds, RefuseWithRetryAfterAndCountTheReason)
{
    const QueueBound& bound = GetParam();
    if (bound.floodFrom.front().find(':') != std::string::npos &&
        std::getenv("ZORVANE_TEST_PRIVATE_IPV6") == nullptr) {
        GTEST_SKIP() << "needs the private IPv6 namespace of private-ipv6.sh";
    }
    addDecoys(database(), 5000);
    std::vector<std::string> options = {"--search-limit", "1000000000", "--search-threads", "1"};
    options.insert(options.end(), bound.options.begin(), bound.options.end());
    startServer(options);
    const auto flood = costlySearches(bound.floodFrom, bound.connections);
    flood->waitFor(bound.status, 3);
    // 127.0.0.1 is still answered meanwhile (or told when the queue in all is full).
    const std::string reply = search(QStringLiteral("river"));
    EXPECT_TRUE(replyStatus(reply) == 200 || replyStatus(reply) == 503) << reply;
    flood->stop();

    const auto statuses = flood->statuses();
    ASSERT_GE(statuses.count(bound.status), 1u) << "no refusals";
    EXPECT_GE(statuses.at(bound.status), 3) << "refusals";
    EXPECT_GT(statuses.count(200), 0u) << "answers";
    EXPECT_EQ(statuses.size(), 2u) << "200 and " << bound.status << " only";
    const std::string refused = flood->refusals().at(bound.status);
    EXPECT_NE(refused.find("\r\nRetry-After: 1\r\n"), std::string::npos) << refused;
    EXPECT_NE(
        replyBody(refused).find(bound.status == 429 ? "too many requests" : "service unavailable"),
        std::string::npos)
        << refused;

    const auto metrics = sendRequest({"127.0.0.1", m_server->servicePort(), "GET", "/metrics", {}});
    ASSERT_TRUE(metrics);
    const auto counted = metricSample(
        metrics->body, std::string("zorvane_refusals_total{reason=\"") + bound.reason + "\"}");
    ASSERT_TRUE(counted) << metrics->body;
    EXPECT_GE(*counted, statuses.at(bound.status));
    EXPECT_EQ(metrics->body.find("reason=\"search-budget\""), std::string::npos) << metrics->body;
}

INSTANTIATE_TEST_SUITE_P(
    PerAddressAndInAll, SearchQueueBounds,
    testing::Values(
        // One search runs, one more of the address may wait: eight connections overflow.
        QueueBound{"per_address",
                   {"--search-queue-per-address", "1"},
                   {"127.0.0.2"},
                   8,
                   429,
                   "search-queue-address"},
        // One runs and one waits, whoever sends it: eight addresses overflow it.
        QueueBound{"in_all",
                   {"--search-queue", "1"},
                   {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7",
                    "127.0.0.8", "127.0.0.9"},
                   1,
                   503,
                   "search-queue-full"},
        // The addresses of one IPv6 /64 share one queue.
        QueueBound{"one_Ipv6_network",
                   {"--bind", "::", "--search-queue-per-address", "1"},
                   {"fd00:64::1", "fd00:64::2", "fd00:64::3", "fd00:64::4", "fd00:64::5",
                    "fd00:64::6", "fd00:64::7", "fd00:64::8"},
                   1,
                   429,
                   "search-queue-address"}),
    [](const testing::TestParamInfo<QueueBound>& info) { return std::string(info.param.label); });

TEST_F(ServerHardeningTest, StoppingAnswersTheSearchesStillWaiting)
{
    // One search thread, sixteen searches in flight from two addresses: the server stops
    // in the middle of them, answers what waits with 503 and Retry-After, and ends.
    addDecoys(database(), 5000);
    startServer({"--search-limit", "1000000000", "--search-threads", "1"});
    const auto flood = costlySearches({"127.0.0.2", "127.0.0.3"}, 8);
    flood->waitFor(200, 20);
    EXPECT_EQ(m_server->stop(), 0) << m_server->log();
    flood->stop();
    for (const auto& [status, count] : flood->statuses()) {
        EXPECT_TRUE(status == 200 || status == 503 || status == 0) << status << " x" << count;
    }
    if (const auto refusals = flood->refusals(); refusals.count(503) != 0) {
        EXPECT_NE(refusals.at(503).find("\r\nRetry-After: 2\r\n"), std::string::npos)
            << refusals.at(503);
        EXPECT_NE(replyBody(refusals.at(503)).find("stopping"), std::string::npos);
    }
    EXPECT_EQ(m_server->log().find(" 500 "), std::string::npos);
}

} // namespace
