// SPDX-License-Identifier: GPL-3.0-or-later
// The service search worker against a scripted search service on loopback.

#include "core/workers/SearchThread.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;

namespace {

/// A search service that answers every search with `reply` and status `status`.
void scriptSearchService(ScriptedServer& server, std::string reply, int status = 200)
{
    // Every POST to /PellowinSearch gets the same body and status. reply is captured by value
    // because the parameter is gone before any request arrives.
    server.Post("/PellowinSearch",
                [reply, status](const httplib::Request&, httplib::Response& res) {
                    res.status = status;
                    res.set_content(reply, "application/json; charset=utf-8");
                });
    // The server is started before the settings point at it, so the root is known.
    server.start();
    pointSettingsAt(server.root(), server.root());
}

/// Runs one search to its message 2024 and returns that message.
Received runSearch(const QString& keyWords)
{
    // A fresh window for each search, so messages from one search never count toward another.
    TestWindow window;
    // Create starts the worker itself and returns nothing the test keeps. The only trace is the
    // message sent to the handle.
    TSearchThread::Create(keyWords, window.handle());
    EXPECT_TRUE(window.runUntilCount(Msg::SearchResult, 1));
    EXPECT_TRUE(waitForWorkers());
    EXPECT_EQ(window.messages().size(), 1u);
    return window.messages().empty() ? Received{} : window.messages().front();
}

struct BodyCase
{
    const char* name;
    QString keyWords;
    std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchBody : public ::testing::TestWithParam<BodyCase>
{};

// An empty keyword string still sends Value1 with an empty value. The '=' signs and the CR LF of
// long values are percent-encoded in the body.
TEST_P(SearchBody, GoesOnTheWireByteForByte)
{
    ScriptedServer server;
    scriptSearchService(server, "[]");
    runSearch(GetParam().keyWords);

    const auto requests = server.requestsTo("/PellowinSearch");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, GetParam().body);
    // The form type is checked because the body is form-encoded, not JSON, even though the reply
    // is JSON.
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

// "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv" is 58 bytes: its base64
// runs past 76 characters, so the encoded value carries a CR LF.
INSTANTIATE_TEST_SUITE_P(
    Keywords, SearchBody,
    ::testing::Values(
        BodyCase{"Abc", QStringLiteral("abc"), "GetType=%3D%3DMQ&Value1=JjYW"},
        BodyCase{"TryYourLuck", QString(), "GetType=%3D%3DMQ&Value1="},
        BodyCase{"Chinese", QStringLiteral(u"中文"), "GetType=%3D%3DMQ&Value1=xA%3D%3D1tDO"},
        BodyCase{"LongWithLineBreak",
                 QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv"),
                 "GetType=%3D%3DMQ&Value1=c3R1%0D%0Adg%3D%3DhpamtsbW5vcHFyc3R1dnd4eXowMTIzNDU2Nzg5"
                 "YWJjZGVmZ2hpamtsbW5vcHFyYWJjZGVmZ2"}),
    [](const auto& info) { return std::string(info.param.name); });

// One scripted reply: the status and body the service sends, the text the window must get, and the
// failure kind expected in the record.
struct ReplyCase
{
    const char* name;
    int status;
    std::string reply;
    QString expected;
    std::optional<FailureKind> failure = std::nullopt; ///< the record's failure, if any
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchReply : public ::testing::TestWithParam<ReplyCase>
{};

TEST_P(SearchReply, ReachesTheWindowAsText)
{
    ScriptedServer server;
    scriptSearchService(server, GetParam().reply, GetParam().status);
    const Received received = runSearch(QStringLiteral("abc"));

    EXPECT_EQ(received.message, Msg::SearchResult);
    // wParam is 0 in every reply case, whether it failed or not.
    EXPECT_EQ(received.wParam, 0u);
    EXPECT_EQ(received.jsonString, GetParam().expected);
    // A reply that arrived is no failure, whatever it holds; an error status is one, and
    // the record says which.
    ASSERT_EQ(received.failure.has_value(), GetParam().failure.has_value());
    if (received.failure) {
        EXPECT_EQ(received.failure->Kind, *GetParam().failure);
        EXPECT_EQ(received.failure->Status, GetParam().status);
        EXPECT_TRUE(received.failure->Text.contains(QStringLiteral("/PellowinSearch")))
            << received.failure->Text.toStdString();
    }
}

// A 200 reply arrives as text even when empty or with bytes that are not UTF-8, each bad byte
// becoming U+FFFD. Each error status shown gives empty text. 429 is classed as Refused; 404, 500
// and 503 as HttpStatus.
INSTANTIATE_TEST_SUITE_P(
    Replies, SearchReply,
    ::testing::Values(
        ReplyCase{"Utf8Json", 200,
                  "[{\"n\":1},{\"DIT_NAME\":\"电影\",\"DIT_ED2K\":\"ed2k://|file|a|1|A|/\","
                  "\"DIT_SIZE\":\"1\"}]",
                  QStringLiteral(u"[{\"n\":1},{\"DIT_NAME\":\"电影\",\"DIT_ED2K\":\"ed2k://|file|a|"
                                 u"1|A|/\",\"DIT_SIZE\":\"1\"}]")},
        ReplyCase{"InvalidUtf8StillArrives", 200, "[\"a\xff\"]", QStringLiteral(u"[\"a\uFFFD\"]")},
        ReplyCase{"EmptyBody", 200, "", QString()},
        ReplyCase{"ServerErrorGivesEmptyText", 500, "[\"error page\"]", QString(),
                  FailureKind::HttpStatus},
        ReplyCase{"NotFoundGivesEmptyText", 404, "nope", QString(), FailureKind::HttpStatus},
        ReplyCase{"UnavailableGivesEmptyText", 503, "busy", QString(), FailureKind::HttpStatus},
        ReplyCase{"TooManyRequestsIsARefusal", 429, "[{\"count\":0}]", QString(),
                  FailureKind::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchThread, UnreachableServiceGivesEmptyText)
{
    // Both settings roots go to an address where nothing listens, so the failure is CannotConnect
    // and the text is empty.
    pointSettingsAt(refusedRoot(), refusedRoot());
    const Received received = runSearch(QStringLiteral("abc"));
    EXPECT_EQ(received.message, Msg::SearchResult);
    EXPECT_TRUE(received.jsonString.isEmpty());
    ASSERT_TRUE(received.failure);
    EXPECT_EQ(received.failure->Kind, FailureKind::CannotConnect);
}

TEST(SearchThread, WindowGoneEndsQuietly)
{
    ScriptedServer server;
    scriptSearchService(server, "[1,2]");
    // The handle belongs to no window. The request still goes out exactly once, and the worker has
    // to end without a receiver for waitForWorkers to succeed.
    TSearchThread::Create(QStringLiteral("abc"), zorvane::platform::allocateHandle());
    EXPECT_TRUE(waitForWorkers());
    EXPECT_EQ(server.requestsTo("/PellowinSearch").size(), 1u);
}

TEST(SearchThread, OverlappingSearchesEachAnswerOnce)
{
    ScriptedServer server;
    // The reply echoes the request body, so each keyword gives a different reply.
    server.Post("/PellowinSearch", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("[\"" + req.body + "\"]", "application/json");
    });
    server.start();
    pointSettingsAt(server.root(), server.root());

    TestWindow window;
    const std::vector<QString> keyWords{"a", "bb", "ccc", "dddd", "eeeee"};
    for (const QString& words : keyWords) {
        TSearchThread::Create(words, window.handle());
    }
    // Waits for five messages, one per search started above, all sent to the same window.
    ASSERT_TRUE(window.runUntilCount(Msg::SearchResult, keyWords.size()));
    EXPECT_TRUE(waitForWorkers());

    QStringList replies;
    for (const auto& received : window.messages(Msg::SearchResult)) {
        replies << received.jsonString;
    }
    replies.sort();
    EXPECT_EQ(replies.size(), static_cast<qsizetype>(keyWords.size()));
    // No duplicates among five replies proves each search answered exactly once with its own body,
    // with none lost or delivered twice.
    EXPECT_EQ(replies.removeDuplicates(), 0);
}

} // namespace
