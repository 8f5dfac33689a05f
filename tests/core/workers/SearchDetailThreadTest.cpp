// SPDX-License-Identifier: GPL-3.0-or-later
// The detail page fetch against a scripted resource site on loopback.

#include "core/workers/SearchDetailThread.h"

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "core/platform/Thread.h"
#include "support/ExpectedAgent.h"
#include "support/LogLines.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
namespace platform = zorvane::platform;

namespace {

/// A fetch request as the result list makes it: only the address box is named.
TSearchObjPtr fetchRequest(const QString& eMuleAddr = QString())
{
    // The object is shared so the test keeps its own pointer. After the fetch it can compare the
    // returned object by identity and read the fields the worker wrote into it.
    auto obj = std::make_shared<TSearchObj>();
    // The control name and handle are fixed markers. The page test checks that both come back
    // unchanged, so the worker may change only eMuleAddr.
    obj->DeatilsControlName = QStringLiteral("ItemED2KShowEdit7");
    obj->Handle = 4242;
    obj->eMuleAddr = eMuleAddr;
    return obj;
}

/// Starts one fetch of `url` for `obj` and runs until its message 1028 arrived.
Received fetch(TestWindow& window, const QByteArray& url, const TSearchObjPtr& obj,
               const QString& referer = QString())
{
    // platform::Thread::start takes ownership of the thread and the helper keeps no pointer to it,
    // so every setter has to run before the move.
    auto thread = std::make_unique<TZYHSearchDetailThread>();
    thread->setSearchUrl(url);
    thread->setReferer(referer);
    thread->setMainHandle(window.handle());
    thread->setSearchObject(obj);
    // Kind 1 selects the page fetch. UnknownKindIsAnsweredAsError shows that kind 2 gets "E"
    // without any request.
    thread->setFromType(1);
    platform::Thread::start(std::move(thread));
    // Waits for one Msg::GetSingleDetail, then for every worker to end. The size check below then
    // also catches a second, stray message that arrived late.
    EXPECT_TRUE(window.runUntilCount(Msg::GetSingleDetail, 1));
    EXPECT_TRUE(waitForWorkers());
    EXPECT_EQ(window.messages().size(), 1u);
    // If the wait timed out, the list is empty and a default Received comes back, so the callers'
    // expectations fail instead of reading an element that is not there.
    return window.messages().empty() ? Received{} : window.messages().front();
}

// One row of the page table: the body served at /file/1, the expected result code and the address
// the object must end with. The code is "" for a page that was read and "L" for a refusal page.
struct PageCase
{
    const char* name;
    std::string body;
    QByteArray code;
    QString eMuleAddr; ///< of an object whose address was "before"
};

// Gives gtest the case name to print instead of a byte dump of the struct.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetailPage : public ::testing::TestWithParam<PageCase>
{};

TEST_P(DetailPage, GivesOutcomeAndAddress)
{
    // Copied into a local so the handler captures something that lives as long as the server in
    // this scope.
    const std::string body = GetParam().body;
    ScriptedServer site;
    site.Get("/file/1", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/html; charset=utf-8");
    });
    site.start();
    pointSettingsAt(site.root(), site.root());

    TestWindow window;
    const TSearchObjPtr obj = fetchRequest(QStringLiteral("before"));
    const Received received = fetch(window, site.root() + "/file/1", obj);

    // Matches the kind given to setFromType: the kind-2 test sees 2 here.
    EXPECT_EQ(received.wParam, 1u);
    EXPECT_EQ(received.resultData, GetParam().code);
    ASSERT_EQ(received.object, obj) << "the object handed over comes back";
    EXPECT_EQ(obj->eMuleAddr, GetParam().eMuleAddr);
    EXPECT_EQ(obj->DeatilsControlName, QStringLiteral("ItemED2KShowEdit7"));
    EXPECT_EQ(obj->Handle, 4242u);
    // A page that was read is no failure; the refusal page is a refusal.
    EXPECT_EQ(received.failure.has_value(), GetParam().code == "L");
    if (received.failure) {
        EXPECT_EQ(received.failure->Kind, FailureKind::Refused);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DetailPage,
    ::testing::Values(
        PageCase{"Anchor", detailPage(R"(<a href="ed2k://|file|a.avi|100|ABC|/">a.avi</a>)"), "",
                 "ed2k://|file|a.avi|100|ABC|/"},
        PageCase{"ChineseName",
                 detailPage(R"(<p>x</p><a href="ed2k://|file|电影.mkv|7|0123|/">下载</a>)"), "",
                 "ed2k://|file|电影.mkv|7|0123|/"},
        PageCase{"FirstOfTwoAnchors",
                 detailPage(R"(<a href="ed2k://|file|one|1|A|/">1</a>)"
                            R"(<a href="ed2k://|file|two|2|B|/">2</a>)"),
                 "", "ed2k://|file|one|1|A|/"},
        PageCase{"NoAnchor", detailPage("<p>nothing to fetch</p>"), "", "ed2k://|"},
        PageCase{"SingleQuotes", detailPage("<a href='ed2k://|file|q|1|A|/'>q</a>"), "",
                 "ed2k://|"},
        PageCase{"Capitals", detailPage(R"(<A HREF="ed2k://|file|c|1|A|/">c</A>)"), "", "ed2k://|"},
        PageCase{"ReferenceKeptAsWritten",
                 detailPage(R"(<a href="ed2k://|file|a&amp;b|1|A|/">x</a>)"), "",
                 "ed2k://|file|a&amp;b|1|A|/"},
        PageCase{"Refusal", refusalPage(), "L", "before"},
        PageCase{"RefusalWithAnchor",
                 refusalPage() + R"(<a href="ed2k://|file|a.avi|100|ABC|/">a</a>)", "L", "before"}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler always answers 500. The status field only chooses between that server and
// refusedRoot().
struct FailureCase
{
    const char* name;
    int status; ///< 0: nothing listens
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetailFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(DetailFailure, GivesErrorWithoutLogLine)
{
    ScriptedServer site;
    site.Get("/file/1", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content(R"(<a href="ed2k://|file|a|1|A|/">a</a>)", "text/html");
    });
    site.start();
    // With status 0 the fetch goes to refusedRoot(), where nothing listens, and the started site
    // gets no request.
    const QByteArray root = GetParam().status == 0 ? refusedRoot() : site.root();
    pointSettingsAt(root, root);
    // Counting before and after the fetch shows the failure adds no error log line. Only the
    // record carries the reason.
    const int logged = countErrorLogLinesAbout({root});

    TestWindow window;
    // The address starts empty, so the check below proves a failed fetch writes nothing into the
    // object.
    const TSearchObjPtr obj = fetchRequest();
    const Received received = fetch(window, root + "/file/1", obj);

    EXPECT_EQ(received.resultData, QByteArray("E"));
    EXPECT_EQ(received.object, obj);
    EXPECT_TRUE(obj->eMuleAddr.isEmpty());
    EXPECT_EQ(countErrorLogLinesAbout({root}), logged);
    // The reason travels in the record.
    ASSERT_TRUE(received.failure);
    EXPECT_EQ(received.failure->Kind,
              GetParam().status == 0 ? FailureKind::CannotConnect : FailureKind::HttpStatus);
    // The failure text must contain the root it tried, for both the connect and the status
    // failures.
    EXPECT_TRUE(received.failure->Text.contains(QString::fromUtf8(root)))
        << received.failure->Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Failures, DetailFailure,
                         ::testing::Values(FailureCase{"ServerError", 500},
                                           FailureCase{"ConnectionRefused", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before each test, serves an anchor-free page at /file/9 and points the settings at this site.
class DetailRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_site.Get("/file/9", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(detailPage("<p>x</p>"), "text/html; charset=utf-8");
        });
        m_site.start();
        pointSettingsAt(m_site.root(), m_site.root());
    }

    ScriptedServer m_site;
};

TEST_F(DetailRequest, CarriesTheBrowserAgentAndNoRefererByDefault)
{
    TestWindow window;
    fetch(window, m_site.root() + "/file/9", fetchRequest());
    // The site records every request it got, so this also proves that fetch sent exactly one.
    const auto requests = m_site.requestsTo("/file/9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The fetch goes out as HTTP/1.0 with the browser agent. Without setReferer text, no Referer
    // header is sent at all, not even an empty one.
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].header("User-Agent"), kExpectedBrowserAgent);
    EXPECT_FALSE(requests[0].hasHeader("Referer"));
}

TEST_F(DetailRequest, SendsAGivenReferer)
{
    TestWindow window;
    // The referer reaches the request through setReferer in fetch, unchanged.
    fetch(window, m_site.root() + "/file/9", fetchRequest(), QStringLiteral("http://r/s.php?w=a"));
    const auto requests = m_site.requestsTo("/file/9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Referer"), "http://r/s.php?w=a");
}

TEST_F(DetailRequest, WithoutAnObjectStillAnswers)
{
    TestWindow window;
    const Received received = fetch(window, m_site.root() + "/file/9", nullptr);
    ASSERT_NE(received.object, nullptr);
    EXPECT_EQ(received.object->eMuleAddr, QStringLiteral("ed2k://|"));
}

TEST_F(DetailRequest, UnknownKindIsAnsweredAsError)
{
    TestWindow window;
    auto thread = std::make_unique<TZYHSearchDetailThread>();
    thread->setSearchUrl(m_site.root() + "/file/9");
    thread->setMainHandle(window.handle());
    thread->setSearchObject(fetchRequest());
    // Set by hand because fetch always uses kind 1. With kind 2 the reply is "E" and the site sees
    // no request at all.
    thread->setFromType(2);
    platform::Thread::start(std::move(thread));
    ASSERT_TRUE(window.runUntilCount(Msg::GetSingleDetail, 1));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(window.messages().front().wParam, 2u);
    EXPECT_EQ(window.messages().front().resultData, QByteArray("E"));
    EXPECT_TRUE(m_site.requests().empty());
}

TEST_F(DetailRequest, WindowGoneEndsQuietly)
{
    // Watches the object without keeping it alive, so expiry shows the last owner let go.
    std::weak_ptr<TSearchObj> watched;
    {
        auto obj = fetchRequest();
        watched = obj;
        auto thread = std::make_unique<TZYHSearchDetailThread>();
        thread->setSearchUrl(m_site.root() + "/file/9");
        // A fresh handle that belongs to no TestWindow, so the result message has no receiver.
        thread->setMainHandle(platform::allocateHandle());
        // Once this scope ends, the thread holds the only reference to the object.
        thread->setSearchObject(std::move(obj));
        thread->setFromType(1);
        platform::Thread::start(std::move(thread));
    }
    ASSERT_TRUE(waitForWorkers());
    // Checked only after waitForWorkers, when the worker has ended and released the message it
    // could not deliver.
    EXPECT_TRUE(watched.expired()) << "the undelivered object is freed";
}

} // namespace
