// SPDX-License-Identifier: GPL-3.0-or-later
// Everything client and server agree on, written by the one and read by the other: the
// real server in this process on loopback ports over a temporary database, and the
// client's own workers and readers pointed at it as the program points them. The
// powerful search reads the server's result, zero-result and home redirect pages (table
// tag, count cell, links, size labels), the detail fetch its detail and refusal pages,
// the service search its JSON reply, the login check its replies; every request carries
// values in the client's encoding that the server must decode.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/login/LoginCheckThread.h"
#include "core/platform/Thread.h"
#include "core/session/ServiceReply.h"
#include "core/session/SizeBytes.h"
#include "core/workers/ExtractPageThread.h"
#include "core/workers/SearchDetailThread.h"
#include "core/workers/SearchThread.h"
#include "protocol/CodePage.h"
#include "protocol/QtText.h"
#include "protocol/ResourceSite.h"
#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/http/ServerApp.h"
#include "server/pages/HtmlText.h"
#include "server/storage/ConnectionPool.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;
namespace server = zorvane::server;

namespace {

/// The catalogue: thirteen resources found by "星河" (two result pages), sizes that the
/// site prints in each of its units and exactly (so that the client's reading of the size
/// label gives the bytes back), a name with the characters a page could mangle, and one
/// resource that "星河" does not find.
const std::vector<server::Ed2kLink>& catalogue()
{
    static const std::vector<server::Ed2kLink> links = [] {
        std::vector<server::Ed2kLink> all;
        const auto add = [&all](std::string name, std::int64_t size) {
            char hash[33];
            std::snprintf(hash, sizeof hash, "%032zX", all.size() + 1);
            all.push_back({std::move(name), size, hash});
        };
        add("星河的归途[2020][1080p].mp4", 1342177280); // 1.25 GB
        add("Tom & Jerry's 星河 'best'.avi", 1536);     // 1.50 KB
        add("星河 800.txt", 800);                       // 800 Bytes
        for (int episode = 4; episode <= 13; ++episode) {
            add("星河第" + std::to_string(episode) + "集.mp4", 1048576LL * episode); // N.00 MB
        }
        add("Silent.River.mkv", 734003200);
        return all;
    }();
    return links;
}

/// The catalogue's link named `name`, if any.
std::optional<server::Ed2kLink> linkNamed(const QString& name)
{
    for (const server::Ed2kLink& link : catalogue()) {
        if (QString::fromStdString(link.name) == name) {
            return link;
        }
    }
    return std::nullopt;
}

/// The number of catalogue links whose name holds `word`.
std::size_t countNamesWith(const std::string& word)
{
    return static_cast<std::size_t>(
        std::count_if(catalogue().begin(), catalogue().end(), [&](const server::Ed2kLink& link) {
            return link.name.find(word) != std::string::npos;
        }));
}

const QString kAccountName = QStringLiteral("星河");
const QString kAccountPassword = QStringLiteral("密码secret");

class ProtocolRoundTrip : public ::testing::Test
{
protected:
    static constexpr std::int64_t kDetailLimit = 3;

    void SetUp() override
    {
        {
            server::ConnectionPool pool(m_database.address());
            const auto connection = pool.acquire();
            server::Catalogue resources(*connection);
            for (const server::Ed2kLink& link : catalogue()) {
                ASSERT_EQ(resources.add(link), server::Catalogue::AddOutcome::Added) << link.name;
            }
            server::Accounts accounts(*connection);
            accounts.add("alice", "secret12");
            accounts.add(kAccountName.toStdString(), kAccountPassword.toStdString());
        }
        server::ServerConfig config;
        config.servicePort = 0;
        config.sitePort = 0;
        config.databasePath = m_database.address();
        config.detailLimit = kDetailLimit;
        m_app = std::make_unique<server::ServerApp>(config);
        m_app->start();
        m_siteRoot = QByteArray::fromStdString(m_app->siteRoot());
        pointSettingsAt("http://127.0.0.1:" + QByteArray::number(m_app->servicePort()), m_siteRoot);
    }

    /// Runs one powerful search for `keywords` to its end message; returns every message.
    std::vector<Received> powerSearch(const QString& keywords)
    {
        TestWindow window;
        auto thread = std::make_unique<TZYHExtractPageThread>();
        thread->setKeyWords(protocol::toAnsi(keywords));
        thread->setMainHandle(window.handle());
        platform::Thread::start(std::move(thread));
        const auto isEnd = [](const Received& received) {
            return received.message == Msg::ThreadOver &&
                   (received.wParam == PowerNotice::AllPagesRead ||
                    received.wParam == PowerNotice::Failed ||
                    received.wParam == PowerNotice::NothingFound);
        };
        EXPECT_TRUE(window.runUntil([&] {
            return std::any_of(window.messages().begin(), window.messages().end(), isEnd);
        }));
        EXPECT_TRUE(waitForWorkers());
        return window.messages();
    }

    /// Fetches the detail page of a powerful-search result; returns its message 1028.
    Received fetchDetail(const TSearchObj& result)
    {
        TestWindow window;
        auto object = std::make_shared<TSearchObj>();
        auto thread = std::make_unique<TZYHSearchDetailThread>();
        thread->setSearchUrl(protocol::toAnsi(result.SearchUrl));
        thread->setReferer(QString()); // as the result list starts it
        thread->setMainHandle(window.handle());
        thread->setSearchObject(object);
        thread->setFromType(1);
        platform::Thread::start(std::move(thread));
        EXPECT_TRUE(window.runUntilCount(Msg::GetSingleDetail, 1));
        EXPECT_TRUE(waitForWorkers());
        return window.messages().empty() ? Received{} : window.messages().front();
    }

    TestDatabase m_database{"round-trip.db"};
    std::unique_ptr<server::ServerApp> m_app;
    QByteArray m_siteRoot;
};

/// The results (wParam 5) of a powerful search's messages, in order.
std::vector<TSearchObjPtr> resultsOf(const std::vector<Received>& messages)
{
    std::vector<TSearchObjPtr> results;
    for (const Received& received : messages) {
        if (received.message == Msg::ThreadOver && received.wParam == PowerNotice::OneResult &&
            received.object) {
            results.push_back(received.object);
        }
    }
    return results;
}

// --- Result pages, the zero-result page and the home redirect ---

struct SiteCase
{
    const char* name;
    QString keywords;
    int end;                  ///< wParam of the end message
    std::optional<int> count; ///< lParam of the count notice; none: no count notice
    std::size_t results;
};

void PrintTo(const SiteCase& c, std::ostream* os)
{
    *os << c.name;
}

class SitePages : public ProtocolRoundTrip, public ::testing::WithParamInterface<SiteCase>
{};

// A failure of any marker shows: a missed zero-result cell or redirect makes the search
// fail on the count (wParam 3) instead of finding nothing; a missed count cell fails the
// search; a missed table tag, link or size label loses or empties the results.
TEST_P(SitePages, ThePowerfulSearchReadsWhatTheSiteWrites)
{
    const SiteCase& c = GetParam();
    const std::vector<Received> messages = powerSearch(c.keywords);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().message, Msg::ThreadOver);
    EXPECT_EQ(static_cast<int>(messages.back().wParam), c.end);

    std::optional<int> count;
    for (const Received& received : messages) {
        if (received.message == Msg::ThreadOver && received.wParam == PowerNotice::CountNotice) {
            count = static_cast<int>(received.lParam);
        }
    }
    EXPECT_EQ(count, c.count);

    const std::vector<TSearchObjPtr> results = resultsOf(messages);
    ASSERT_EQ(results.size(), c.results);
    const QString detailRoot = QString::fromUtf8(m_siteRoot) + QStringLiteral("/file/");
    for (const TSearchObjPtr& result : results) {
        SCOPED_TRACE(result->Caption.toStdString());
        const std::optional<server::Ed2kLink> link = linkNamed(result->Caption);
        ASSERT_TRUE(link) << "the link's text is the resource's name, unchanged";
        EXPECT_TRUE(result->SearchUrl.startsWith(detailRoot)) << result->SearchUrl.toStdString();
        EXPECT_TRUE(result->Size.startsWith(protocol::toQString(protocol::kSizeLabel)));
        EXPECT_EQ(result->Size.mid(protocol::kSizeLabelLength),
                  QString::fromStdString(server::html::sizeText(link->size)));
        EXPECT_EQ(SizeTextBytes(result->Size), std::optional<qint64>(link->size));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SitePages,
    ::testing::Values(SiteCase{"result_pages", QStringLiteral("星河"), PowerNotice::AllPagesRead,
                               static_cast<int>(countNamesWith("星河")), countNamesWith("星河")},
                      SiteCase{"one_page", QStringLiteral("River"), PowerNotice::AllPagesRead, 1,
                               1},
                      SiteCase{"zero_results", QStringLiteral("nothing-like-it"),
                               PowerNotice::NothingFound, std::nullopt, 0},
                      SiteCase{"home_redirect_without_keywords", QString(),
                               PowerNotice::NothingFound, std::nullopt, 0},
                      SiteCase{"home_redirect_for_blanks", QStringLiteral("   "),
                               PowerNotice::NothingFound, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolRoundTrip, TheResultPagesSpanPagesOfTheAgreedSize)
{
    // Thirteen results: one full page of kPageSize and the rest on a second page.
    ASSERT_GT(countNamesWith("星河"), static_cast<std::size_t>(protocol::kPageSize));
    const std::vector<TSearchObjPtr> results = resultsOf(powerSearch(QStringLiteral("星河")));
    ASSERT_EQ(results.size(), countNamesWith("星河"));
    const auto onPage = [&](int page) {
        const QString address = QStringLiteral("&page=%1").arg(page);
        return std::count_if(results.begin(), results.end(), [&](const TSearchObjPtr& result) {
            return result->Referer.endsWith(address);
        });
    };
    EXPECT_EQ(onPage(1), protocol::kPageSize);
    EXPECT_EQ(onPage(2), static_cast<long>(results.size()) - protocol::kPageSize);
}

// --- Detail pages and the refusal page ---

TEST_F(ProtocolRoundTrip, DetailPagesGiveTheLinkUntilTheSiteRefuses)
{
    const std::vector<TSearchObjPtr> results = resultsOf(powerSearch(QStringLiteral("星河")));
    ASSERT_GT(results.size(), static_cast<std::size_t>(kDetailLimit));
    for (std::int64_t i = 0; i < kDetailLimit; ++i) {
        const TSearchObj& result = *results[static_cast<std::size_t>(i)];
        SCOPED_TRACE(result.Caption.toStdString());
        const Received answer = fetchDetail(result);
        EXPECT_EQ(answer.resultData, QByteArray()) << "the page was read";
        ASSERT_TRUE(answer.object);
        const std::optional<server::Ed2kLink> link = linkNamed(result.Caption);
        ASSERT_TRUE(link);
        EXPECT_EQ(answer.object->eMuleAddr, QString::fromStdString(link->toString()));
    }
    // The day's allowance is used: the site's refusal page, recognised by its marker.
    const Received refused = fetchDetail(*results[static_cast<std::size_t>(kDetailLimit)]);
    EXPECT_EQ(refused.resultData, QByteArray("L"));
    ASSERT_TRUE(refused.object);
    EXPECT_TRUE(refused.object->eMuleAddr.isEmpty());
}

// --- The search service's JSON reply ---

struct ServiceCase
{
    const char* name;
    QString keywords; ///< empty: try your luck
    std::size_t items;
};

void PrintTo(const ServiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceSearch : public ProtocolRoundTrip, public ::testing::WithParamInterface<ServiceCase>
{};

TEST_P(ServiceSearch, TheReplyNamesEveryResourceByTheAgreedKeys)
{
    TestWindow window;
    TSearchThread::Create(GetParam().keywords, window.handle());
    ASSERT_TRUE(window.runUntilCount(Msg::SearchResult, 1));
    ASSERT_TRUE(waitForWorkers());
    const QString reply = window.messages().front().jsonString;
    ASSERT_FALSE(reply.isEmpty()) << "the request failed";

    const auto items = ParseServiceReply(reply);
    ASSERT_TRUE(items) << reply.toStdString();
    ASSERT_EQ(items->size(), GetParam().items + 1) << "element 0 is the service's own";
    for (std::size_t i = 1; i < items->size(); ++i) {
        const TServiceItem& item = (*items)[i];
        SCOPED_TRACE(item.Name.toStdString());
        const std::optional<server::Ed2kLink> link = linkNamed(item.Name);
        ASSERT_TRUE(link);
        EXPECT_EQ(item.Ed2k, QString::fromStdString(link->toString()));
        EXPECT_EQ(item.Size, QString::number(link->size));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceSearch,
    ::testing::Values(ServiceCase{"keywords", QStringLiteral("星河"), countNamesWith("星河")},
                      ServiceCase{"ascii_keywords", QStringLiteral("Silent River"), 1},
                      ServiceCase{"try_your_luck", QString(), catalogue().size()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The login service's replies ---

struct LoginCase
{
    const char* name;
    QString user;
    QString password;
    platform::LParam answer; ///< lParam of message 1026: 1 success, 0 failure
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class Login : public ProtocolRoundTrip, public ::testing::WithParamInterface<LoginCase>
{};

TEST_P(Login, TheCheckTellsSuccessFromRefusal)
{
    TestWindow window;
    auto thread = std::make_unique<TLoginCheckThread>();
    thread->setLoginName(GetParam().user);
    thread->setLoginPassword(GetParam().password);
    thread->setMainHandle(window.handle());
    platform::Thread::start(std::move(thread));
    ASSERT_TRUE(window.runUntilCount(Msg::LoginResult, 1));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(window.messages().front().lParam, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Login,
    ::testing::Values(
        LoginCase{"right_password", QStringLiteral("alice"), QStringLiteral("secret12"), 1},
        // The name and password travel in code page 936 and come back as the same text.
        LoginCase{"chinese_name_and_password", kAccountName, kAccountPassword, 1},
        LoginCase{"wrong_password", QStringLiteral("alice"), QStringLiteral("secret13"), 0},
        LoginCase{"unknown_name", QStringLiteral("bob"), QStringLiteral("secret12"), 0},
        LoginCase{"empty_password", QStringLiteral("alice"), QString(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
