// SPDX-License-Identifier: GPL-3.0-or-later
// The search session and the login check against real workers and loopback services:
// every way a search, an address fetch and a login ends, as the typed events the window
// and zorvane-cli read.

#include "core/session/SearchSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/common/ClientSettings.h"
#include "core/common/MessageNumbers.h"
#include "core/login/LoginCheck.h"
#include "core/platform/FormPost.h"
#include "core/platform/Thread.h"
#include "core/session/PagesInFlight.h"
#include "protocol/ParamEncoding.h"
#include "support/LogLines.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TempFolder.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
using zorvane::login::LoginCheck;
using zorvane::login::LoginOutcome;
using zorvane::session::FoundResult;
using zorvane::session::SearchKind;
using zorvane::session::SearchSession;

namespace {

/// "name=" and the value as the client sends it in a form.
std::string formValue(const char* name, const QString& value)
{
    // Encodes the value with EncodeParam and then formEncode, the same two steps the client uses,
    // so the result can be searched for in a raw request body.
    return std::string(name) + "=" +
           zorvane::platform::FormPost::formEncode(EncodeParam(value)).toStdString();
}

/// Every event of a session, in order, as short readable lines.
class EventLog
{
public:
    // Turns every signal of the session into one line. finished, stopped, failed and the three
    // address signals count as ends, while results and progress do not, so waitForEnds returns
    // once an operation has concluded. Each connection uses the session as its context object, so
    // Qt removes these connections when the session is destroyed.
    explicit EventLog(SearchSession& session)
    {
        // Gives the words used in the lines: the Service kind is printed as "service", any other
        // as "powerful".
        const auto kindText = [](SearchKind kind) {
            return kind == SearchKind::Service ? QStringLiteral("service")
                                               : QStringLiteral("powerful");
        };
        QObject::connect(
            &session, &SearchSession::results, &session,
            [this, kindText](SearchKind kind, const std::vector<FoundResult>& found) {
                for (const FoundResult& result : found) {
                    // Results from every results signal build up here in arrival order, so the
                    // tests can check the order across pages.
                    found_.push_back(result);
                }
                // Only the count goes into the line; the result contents are checked through
                // found_.
                add(QStringLiteral("results %1 %2").arg(kindText(kind)).arg(found.size()));
            });
        QObject::connect(
            &session, &SearchSession::progress, &session,
            [this](int page, int pages, int sitePages) {
                add(QStringLiteral("progress %1/%2 of %3").arg(page).arg(pages).arg(sitePages));
            });
        QObject::connect(&session, &SearchSession::finished, &session,
                         [this, kindText](SearchKind kind, int count) {
                             // true marks the line as an end, so waitForEnds counts it.
                             add(QStringLiteral("finished %1 %2").arg(kindText(kind)).arg(count),
                                 true);
                         });
        QObject::connect(&session, &SearchSession::stopped, &session,
                         [this] { add(QStringLiteral("stopped"), true); });
        QObject::connect(&session, &SearchSession::failed, &session,
                         [this, kindText](SearchKind kind, const TFailure& failure) {
                             // Keeps the last failure so a test can check its text as well as its
                             // kind.
                             failure_ = failure;
                             add(QStringLiteral("failed %1 %2")
                                     .arg(kindText(kind), DescribeFailureKind(failure.Kind)),
                                 true);
                         });
        QObject::connect(&session, &SearchSession::addressFetched, &session,
                         [this](int id, const QString& address) {
                             // The request id comes back in the line, so a test can tell which
                             // fetch was answered.
                             add(QStringLiteral("address %1 %2").arg(id).arg(address), true);
                         });
        QObject::connect(&session, &SearchSession::addressMissing, &session,
                         [this](int id) { add(QStringLiteral("missing %1").arg(id), true); });
        QObject::connect(&session, &SearchSession::addressFailed, &session,
                         [this](int id, const TFailure& failure) {
                             failure_ = failure;
                             add(QStringLiteral("not fetched %1 %2")
                                     .arg(id)
                                     .arg(DescribeFailureKind(failure.Kind)),
                                 true);
                         });
    }

    /// Runs the event loop until `ends` events that end something arrived.
    bool waitForEnds(int ends = 1)
    {
        // The results reach this thread as queued signals from worker threads, so the loop keeps
        // handing control to Qt, at most 20 ms per pass, until enough ends have come or 60 s have
        // passed.
        const QDeadlineTimer limit(60000);
        while (m_ends < ends && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // False only when the time ran out before the expected number of ends arrived.
        return m_ends >= ends;
    }

    // Every line in the order the signals arrived.
    QStringList lines;
    std::vector<FoundResult> found_;
    // Empty until a failed or addressFailed signal arrives.
    std::optional<TFailure> failure_;

private:
    // Only ends change m_ends; every line is recorded either way.
    void add(const QString& line, bool ends = false)
    {
        lines << line;
        m_ends += ends ? 1 : 0;
    }

    int m_ends = 0;
};

/// One of the maker's services answering `path` with `reply` and `status` (0: nothing
/// listens at root), the statistics service beside it, and the client pointed at root.
struct Service
{
    // The handlers are registered before start(). With status 0 the server still runs, but root is
    // set to refusedRoot(), so the client finds nothing listening there.
    Service(const std::string& path, const std::string& reply, int status)
    {
        // reply and status are captured by value because the handler runs on server threads after
        // the constructor's arguments are gone.
        server.Post(path, [reply, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(reply, "application/json; charset=utf-8");
        });
        // Answers the statistics service with "OK" so that part of the client's traffic gets a
        // reply.
        server.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        server.start();
        root = status == 0 ? refusedRoot() : server.root();
        // Both settings point at the same root, so the search service and the statistics service
        // are reached at one address.
        pointSettingsAt(root, root);
    }

    ScriptedServer server;
    QByteArray root;
};

// ---- Service searches ------------------------------------------------------------------

struct ServiceCase
{
    const char* name;
    // Passed to the handler as the HTTP status, and also used to choose a root where nothing
    // listens.
    int status; ///< of the search service; 0: nothing listens
    std::string reply;
    QStringList expected; ///< the session's events
    // Whether the run should add exactly one "E1" log line naming the service path.
    bool logged;          ///< one "E1" line names the service
};

void PrintTo(const ServiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceSearch : public ::testing::TestWithParam<ServiceCase>
{};

TEST_P(ServiceSearch, EndsAsTheServiceAnswered)
{
    const Service service("/PellowinSearch", GetParam().reply, GetParam().status);
    const QByteArray root = service.root;
    // Counted before the search, so the later check compares only the line this run adds.
    const int logged = countErrorLogLines(root.mid(7) + "/PellowinSearch");

    SearchSession session;
    EventLog log(session);
    // Blanks around and between the keywords are sent; the order test below checks that the
    // request carries "ab".
    session.startNormal(QStringLiteral(" a b "));
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());

    EXPECT_EQ(log.lines, GetParam().expected);
    // The failing cases add exactly one error line, and the successful ones add none.
    EXPECT_EQ(countErrorLogLines(root.mid(7) + "/PellowinSearch"),
              logged + (GetParam().logged ? 1 : 0));
    // Any failure must carry non-empty text, not just a kind.
    if (log.failure_) {
        EXPECT_FALSE(log.failure_->Text.isEmpty());
    }
}

// The first element is the service's count object, not a result. One size is given as a string and
// the other as a number, and both are expected to be read: 1536 and 9.
const std::string kTwoResults =
    R"([{"count":2},{"DIT_NAME":"第一","DIT_ED2K":"ed2k://|file|a|1536|A|/","DIT_SIZE":"1536"},)"
    R"({"DIT_NAME":"second","DIT_ED2K":"ed2k://|file|b|9|B|/","DIT_SIZE":9}])";

// The count element alone, or an empty array, ends as "nothing found" with 0. An empty body,
// non-JSON text or a top-level object are malformed replies. 503 reads as an HTTP status failure,
// while 429 is "refused" even with a valid body. A closed port cannot connect.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ServiceSearch,
    ::testing::Values(
        ServiceCase{
            "Results", 200, kTwoResults, {"results service 2", "finished service 2"}, false},
        ServiceCase{
            "OnlyTheServicesOwnElement", 200, R"([{"count":0}])", {"finished service 0"}, false},
        ServiceCase{"EmptyArray", 200, "[]", {"finished service 0"}, false},
        ServiceCase{"EmptyBody", 200, "", {"failed service malformed reply"}, true},
        ServiceCase{"NotJson", 200, "<html>busy</html>", {"failed service malformed reply"}, true},
        ServiceCase{
            "AnObject", 200, R"({"DIT_NAME":"x"})", {"failed service malformed reply"}, true},
        ServiceCase{"Unavailable", 503, "busy", {"failed service HTTP status"}, true},
        ServiceCase{"DailyBudgetUsedUp", 429, R"([{"count":0}])", {"failed service refused"}, true},
        ServiceCase{"ClosedPort", 0, "", {"failed service cannot connect"}, true},
        // Elements that are no object or have no link member are left out (an empty link
        // is the service's own: it shows); a reply of nothing
        // else is no answer, not "nothing found".
        ServiceCase{"JunkBesideResults",
                    200,
                    R"([{"count":4},{},0,)"
                    R"({"DIT_NAME":"第一","DIT_ED2K":"ed2k://|file|a|1536|A|/","DIT_SIZE":"1536"},)"
                    R"({"DIT_NAME":"no link","DIT_SIZE":"1"},[1],null,)"
                    R"({"DIT_NAME":"empty link","DIT_ED2K":"","DIT_SIZE":"2"}])",
                    {"results service 2", "finished service 2"},
                    false},
        ServiceCase{
            "OnlyJunk", 200, "[{},{},0,0,\"x\",[]]", {"failed service malformed reply"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSession, AFloodingReplyIsReadUpToItsCapAndLogged)
{
    // 1,500 resources and then text that is no JSON at all: the part after the cap is
    // never read.
    std::string reply = R"([{"count":1500})";
    // Each element r<i> has its own address, so the 1000 kept results are all distinct. The tail
    // added after the loop breaks the JSON only past the cap.
    for (int i = 1; i <= 1500; ++i) {
        reply += R"(,{"DIT_NAME":"r)" + std::to_string(i) + R"(","DIT_ED2K":"ed2k://|file|r|)" +
                 std::to_string(i) + R"(|A|/","DIT_SIZE":"1"})";
    }
    reply += ",{,,broken";
    const Service service("/PellowinSearch", reply, 200);
    const QByteArray line = "search service reply (" + service.root +
                            "/PellowinSearch): read only its first 1000 elements";
    const int logged = countLogLines(QStringLiteral("W1"), line);
    SearchSession session;
    EventLog log(session);
    session.startNormal(QStringLiteral("x"));
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    // Exactly 1000 results and a plain finish: the broken tail past the cap never turns the search
    // into a malformed-reply failure.
    EXPECT_EQ(log.lines, (QStringList{"results service 1000", "finished service 1000"}));
    ASSERT_EQ(log.found_.size(), 1000u);
    EXPECT_EQ(log.found_.front().Data.Name, QStringLiteral("r1"));
    EXPECT_EQ(log.found_.back().Data.Name, QStringLiteral("r1000"));
    // The warning names the service root and path and is expected once per capped reply.
    EXPECT_EQ(countLogLines(QStringLiteral("W1"), line), logged + 1);
}

TEST(SearchSession, ServiceResultsComeInTheOrderOfTheReply)
{
    ScriptedServer service;
    service.Post("/PellowinSearch", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kTwoResults, "application/json; charset=utf-8");
    });
    service.start();
    pointSettingsAt(service.root(), service.root());

    SearchSession session;
    EventLog log(session);
    session.startNormal(QStringLiteral(" a b "));
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());

    ASSERT_EQ(log.found_.size(), 2u);
    // Every result of this search is of the Service kind, whatever its position.
    EXPECT_EQ(log.found_[0].Data.Kind, ResultKind::Service);
    EXPECT_EQ(log.found_[0].Data.Name, QStringLiteral("第一"));
    EXPECT_EQ(log.found_[0].Data.Address, QStringLiteral("ed2k://|file|a|1536|A|/"));
    // 1536 bytes is 1536 / 1024 = 1.5 KB, shown with two decimals and a trailing blank.
    EXPECT_EQ(log.found_[0].Data.SizeText, QStringLiteral("1.50 KB "));
    // Bytes come from the string "1536", while the second result reads the plain number 9.
    EXPECT_EQ(log.found_[0].Bytes, 1536);
    EXPECT_EQ(log.found_[1].Data.Name, QStringLiteral("second"));
    EXPECT_EQ(log.found_[1].Bytes, 9);
    // Blanks removed from the keywords, as the keyword box sends them.
    const auto requests = service.requestsTo("/PellowinSearch");
    ASSERT_EQ(requests.size(), 1u);
    // The keywords " a b " go out as "ab", encoded the way formValue encodes them.
    EXPECT_NE(requests[0].body.find(formValue("Value1", QStringLiteral("ab"))), std::string::npos)
        << requests[0].body;
}

// ---- Powerful searches ---------------------------------------------------------------

/// A resource site serving the first page `first` and result pages of one result each.
class Site
{
public:
    // The site answers /s.php without a page parameter with `first` and firstStatus. With page=N
    // it returns one result named rN, linking to /file/N, with a size of N MB, under pageStatus.
    // /file/1 holds a link, /file/2 a refusal page, and /file/3 a page with no link.
    Site(int firstStatus, std::string first, int pageStatus = 200)
    {
        // `first` and the statuses are copied into the handler, and root() is read from the server
        // at request time, so each result's link points back at this site.
        m_site.Get("/s.php", [=, this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_param("page")) {
                res.status = firstStatus;
                res.set_content(first, "text/html; charset=utf-8");
                return;
            }
            const std::string page = req.get_param_value("page");
            res.status = pageStatus;
            res.set_content(
                resultPage({{{"r" + page, root() + "/file/" + page, "文件大小：" + page + " MB"}}}),
                "text/html; charset=utf-8");
        });
        m_site.Get("/file/1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(detailPage(R"(<a href="ed2k://|file|one|1|A|/">one</a>)"),
                            "text/html; charset=utf-8");
        });
        m_site.Get("/file/2", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(refusalPage(), "text/html; charset=utf-8");
        });
        m_site.Get("/file/3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(detailPage("<p>no link</p>"), "text/html; charset=utf-8");
        });
        m_site.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        m_site.start();
        // Both settings point at the site, so the powerful search and the statistics post both
        // land here.
        pointSettingsAt(m_site.root(), m_site.root());
    }

    std::string root() const { return m_site.root().toStdString(); }
    QByteArray rootBytes() const { return m_site.root(); }

private:
    ScriptedServer m_site;
};

struct PowerCase
{
    const char* name;
    int firstStatus;
    std::string first;
    int pageStatus;
    QStringList expected;
};

void PrintTo(const PowerCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerfulSearch : public ::testing::TestWithParam<PowerCase>
{};

TEST_P(PowerfulSearch, EndsAsTheSiteAnswered)
{
    // A site built from the case's first page and its statuses.
    const Site site(GetParam().firstStatus, GetParam().first, GetParam().pageStatus);
    SearchSession session;
    EventLog log(session);
    session.startPowerful(QStringLiteral("  星河  "));
    // The search counts as running right after the start returns, before any signal has come.
    EXPECT_TRUE(session.powerSearchRunning());
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(log.lines, GetParam().expected);
    EXPECT_FALSE(session.powerSearchRunning());
}

// A failure on a result page is reported after that page's progress line and ends the search. In
// MorePagesThanRead the site has 13 pages but the search plans 10, shown as "1/10 of 13", and
// fails on the first result page with status 500.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PowerfulSearch,
    ::testing::Values(
        PowerCase{"TwoPages",
                  200,
                  firstPage("12"),
                  200,
                  {"progress 1/2 of 2", "results powerful 1", "progress 2/2 of 2",
                   "results powerful 1", "finished powerful 2"}},
        PowerCase{"NothingFound", 200, zeroResultPage(), 200, {"finished powerful 0"}},
        PowerCase{"FirstPageFails", 503, "busy", 200, {"failed powerful HTTP status"}},
        PowerCase{"NoCount",
                  200,
                  "<html><body>changed</body></html>",
                  200,
                  {"failed powerful malformed reply"}},
        PowerCase{"ResultPageFails",
                  200,
                  firstPage("3"),
                  500,
                  {"progress 1/1 of 1", "failed powerful HTTP status"}},
        PowerCase{"MorePagesThanRead",
                  200,
                  firstPage("125"),
                  500,
                  {"progress 1/10 of 13", "failed powerful HTTP status"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSession, PowerfulResultsCarryTheirSizeAndDetailPage)
{
    const Site site(200, firstPage("1"));
    SearchSession session;
    EventLog log(session);
    session.startPowerful(QStringLiteral("x"));
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    ASSERT_EQ(log.found_.size(), 1u);
    const TResultPanelData& data = log.found_[0].Data;
    // Results of a powerful search are of the Powerful kind.
    EXPECT_EQ(data.Kind, ResultKind::Powerful);
    EXPECT_EQ(data.Name, QStringLiteral("r1"));
    EXPECT_EQ(data.SizeText, QStringLiteral("1 MB"));
    EXPECT_EQ(data.DetailUrl, QString::fromUtf8(site.rootBytes()) + QStringLiteral("/file/1"));
    // A powerful result has no address yet, only its detail page; the address comes from a
    // separate fetch.
    EXPECT_TRUE(data.Address.isEmpty());
    // "1 MB" is read as 1024 × 1024 bytes.
    EXPECT_EQ(log.found_[0].Bytes, 1024 * 1024);
}

struct InFlightSettingCase
{
    const char* name;
    // Written as a string so that blanks, text and negative numbers reach the setting as stored.
    std::optional<QString> value; ///< search/pagesInFlight in zorvane.conf; none: no key
    // The largest number of result pages that should be at the site at the same time.
    int pages;                    ///< pages the search keeps in flight
};

void PrintTo(const InFlightSettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PagesInFlightFromSettings : public ::testing::TestWithParam<InFlightSettingCase>
{};

TEST_P(PagesInFlightFromSettings, BoundThePagesRequestedAtOnce)
{
    const InFlightSettingCase& c = GetParam();
    const TempFolder config;
    // The settings folder is pointed at a temporary folder, so writing the key does not touch the
    // user's configuration.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.file("")));
    if (c.value) {
        zorvane::ClientSettings::open()->setValue(kPagesInFlightKey, *c.value);
    }

    // The first pages wait until as many as the setting allows are at the site together
    // (a guard of ten seconds breaks the wait of a search that never gets there).
    std::mutex lock;
    std::condition_variable changed;
    // Result-page requests currently inside the handler; guarded by lock because the server
    // handles requests on several threads.
    int concurrent = 0;
    // The highest value concurrent ever reached.
    int most = 0;
    // Set when a page waited its full ten seconds without seeing enough pages at once.
    bool guardRanOut = false;
    ScriptedServer site;
    site.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("OK", "text/plain");
    });
    site.Get("/s.php", [&](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("page")) {
            res.set_content(firstPage("100"), "text/html; charset=utf-8");
            return;
        }
        const int page = std::atoi(req.get_param_value("page").c_str());
        {
            std::unique_lock guard(lock);
            ++concurrent;
            most = std::max(most, concurrent);
            changed.notify_all();
            // Only pages 1 to c.pages wait, until the peak reaches c.pages. If the session keeps
            // fewer requests in flight, the wait times out and guardRanOut is set. Later pages do
            // not wait, so the search can always finish.
            if (page <= c.pages) {
                // wait_for with a predicate returns false only when the time ran out and the
                // predicate was still false.
                guardRanOut |= !changed.wait_for(guard, std::chrono::seconds(10),
                                                 [&] { return most >= c.pages; });
            }
            // Decremented after any wait, so concurrent counts only requests still in the handler.
            --concurrent;
        }
        res.set_content(resultPage({{{"r", "http://d/" + std::to_string(page), ""}}}),
                        "text/html; charset=utf-8");
    });
    site.start();
    pointSettingsAt(site.root(), site.root());

    SearchSession session;
    EventLog log(session);
    session.startPowerful(QStringLiteral("x"));
    const bool ended = log.waitForEnds();
    EXPECT_TRUE(waitForWorkers());
    // Restored before the ASSERT below, because a failed ASSERT returns at once and would
    // otherwise leave the changed folder in place for later tests.
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_TRUE(ended);
    // The test expects 10 results, one per page, from the 10 pages the search reads.
    EXPECT_EQ(log.lines.last(), QStringLiteral("finished powerful 10"));
    // The handler threads write these variables under the lock, so the lock is held while reading
    // them.
    const std::lock_guard guard(lock);
    EXPECT_FALSE(guardRanOut) << "fewer pages in flight than the setting allows";
    // An equal peak shows that the session never had more pages in flight than the setting allows.
    EXPECT_EQ(most, c.pages);
}

// A missing key or one that is not a number gives 3, and blanks around a number are ignored. A
// negative value gives 1 and a value above 3 gives 3, so the expected values stay between 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Values, PagesInFlightFromSettings,
    ::testing::Values(InFlightSettingCase{"Missing", std::nullopt, 3},
                      InFlightSettingCase{"One", QStringLiteral("1"), 1},
                      InFlightSettingCase{"Two", QStringLiteral(" 2 "), 2},
                      InFlightSettingCase{"NotANumber", QStringLiteral("many"), 3},
                      InFlightSettingCase{"Negative", QStringLiteral("-4"), 1},
                      InFlightSettingCase{"AboveTheMost", QStringLiteral("12"), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSession, AStoppedSearchSaysSoOnceAndNothingAfter)
{
    const Site site(200, firstPage("30"));
    SearchSession session;
    EventLog log(session);
    session.startPowerful(QStringLiteral("x"));
    // Stop as soon as the first result is there.
    QObject::connect(&session, &SearchSession::results, &session, [&session] { session.stop(); });
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(log.lines.count(QStringLiteral("stopped")), 1);
    EXPECT_EQ(log.lines.last(), QStringLiteral("stopped"));
    EXPECT_FALSE(log.lines.join(' ').contains(QStringLiteral("finished")));
    // Once the search has stopped, a second stop has nothing to stop and returns false.
    EXPECT_FALSE(session.stop()) << "nothing left to stop";
}

TEST(SearchSession, HandSentMessagesAreReadAsAWorkersAndFreed)
{
    SearchSession session;
    EventLog log(session);
    // A failure with its record, and one without (never sent by a worker).
    auto failure =
        std::make_unique<TFailure>(TFailure{FailureKind::TimedOut, QStringLiteral("timed out"), 0});
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        // sendOwned hands the TFailure over with the message; the session reads it as a failure of
        // a timed-out kind.
        zorvane::platform::sendOwned(session.handle(), Msg::ThreadOver, PowerNotice::Failed,
                                     std::move(failure));
        // A Failed notice without a record still ends the search, read as a malformed reply.
        zorvane::platform::SendMessage(session.handle(), Msg::ThreadOver, PowerNotice::Failed, 0);
        // Notice 9 is none of the notices handled, so it adds no line and is not counted as an
        // end.
        zorvane::platform::SendMessage(session.handle(), Msg::ThreadOver, 9, 0);
        sent = true;
    });
    // Waits for the two failures only; the third message gives no line to wait for.
    EXPECT_TRUE(log.waitForEnds(2));
    const QDeadlineTimer limit(60000);
    // The loop keeps handling events until the sender finishes, so its last send is not left
    // waiting while join() blocks this thread.
    while (!sent && !limit.hasExpired()) { // the last send waits for its handler
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    sender.join();
    EXPECT_EQ(log.lines,
              (QStringList{"failed powerful timed out", "failed powerful malformed reply"}));
}

// ---- Address fetches -----------------------------------------------------------------

struct FetchCase
{
    const char* name;
    // A name on the site, or "closed" for a root where nothing listens.
    const char* path; ///< on the site; "closed" for a port where nothing listens
    QString expected;
};

void PrintTo(const FetchCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressFetch : public ::testing::TestWithParam<FetchCase>
{};

TEST_P(AddressFetch, AnswersTheRequestItNames)
{
    const Site site(200, firstPage("1"));
    // For "closed", the same /file/1 path is put on refusedRoot(), so only the missing listener
    // differs from Fetched.
    const QString url =
        std::string(GetParam().path) == "closed"
            ? QString::fromUtf8(refusedRoot()) + QStringLiteral("/file/1")
            : QString::fromUtf8(site.rootBytes()) + QString::fromLatin1(GetParam().path);
    SearchSession session;
    EventLog log(session);
    // The id 17 is not used by the session in any other way, and every expected line repeats it,
    // showing that the answer names the request it came from.
    session.fetchAddress(17, url);
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(log.lines, QStringList{GetParam().expected});
}

// A page with a link gives its address. A refusal page fails as "refused". A page without a link
// is "missing", which is not a failure. An unknown path fails on its HTTP status, and the closed
// root cannot connect.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AddressFetch,
    ::testing::Values(FetchCase{"Fetched", "/file/1", "address 17 ed2k://|file|one|1|A|/"},
                      FetchCase{"RefusalPage", "/file/2", "not fetched 17 refused"},
                      FetchCase{"PageWithoutLink", "/file/3", "missing 17"},
                      FetchCase{"NoSuchPage", "/file/404", "not fetched 17 HTTP status"},
                      FetchCase{"ClosedPort", "closed", "not fetched 17 cannot connect"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSession, ForgottenFetchesAreNotPassedOn)
{
    const Site site(200, firstPage("1"));
    SearchSession session;
    EventLog log(session);
    session.fetchAddress(1, QString::fromUtf8(site.rootBytes()) + QStringLiteral("/file/1"));
    // Fetch 1 is still running when it is forgotten, so its answer must not be passed on.
    session.forgetFetches();
    session.fetchAddress(2, QString::fromUtf8(site.rootBytes()) + QStringLiteral("/file/1"));
    ASSERT_TRUE(log.waitForEnds());
    ASSERT_TRUE(waitForWorkers());
    // One more round of events lets a late answer from fetch 1 arrive, if one were sent, before
    // the lines are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.lines, QStringList{"address 2 ed2k://|file|one|1|A|/"});
}

TEST(SearchSession, WorkersOfAGoneSessionEndQuietly)
{
    const Site site(200, firstPage("30"));
    {
        // The session goes out of scope while a powerful search, a service search and a fetch are
        // all running.
        SearchSession session;
        session.startPowerful(QStringLiteral("x"));
        session.startNormal(QStringLiteral("x"));
        session.fetchAddress(1, QString::fromUtf8(site.rootBytes()) + QStringLiteral("/file/1"));
    }
    // Passes when every worker ends after its session is gone; no event log is attached.
    EXPECT_TRUE(waitForWorkers());
}

// ---- Login -----------------------------------------------------------------------------

struct LoginCase
{
    const char* name;
    int status; ///< 0: nothing listens
    std::string reply;
    LoginOutcome expected;
    // Checked only when set, and then only the kind and that the text does not contain the
    // password.
    std::optional<FailureKind> failure = std::nullopt;
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class Login : public ::testing::TestWithParam<LoginCase>
{};

TEST_P(Login, TellsARefusalFromAServiceThatCannotBeAsked)
{
    // The reply comes from the /Login path of a Service; status 0 gives a root where nothing
    // listens.
    const Service service("/Login", GetParam().reply, GetParam().status);
    const int status = GetParam().status;

    LoginCheck check;
    std::optional<LoginOutcome> outcome;
    TFailure failure;
    QObject::connect(&check, &LoginCheck::answered, &check,
                     [&](LoginOutcome answer, const TFailure& why) {
                         outcome = answer;
                         failure = why;
                     });
    // The name carries blanks, which the test checks are trimmed before sending.
    check.start(QStringLiteral(" user "), QStringLiteral("secret"));
    const QDeadlineTimer limit(60000);
    // The answer arrives as a queued signal, so the event loop must run until it comes or 60 s
    // pass.
    while (!outcome && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(*outcome, GetParam().expected);
    if (GetParam().failure) {
        EXPECT_EQ(failure.Kind, *GetParam().failure);
        // The failure text must not contain the password.
        EXPECT_FALSE(failure.Text.contains(QStringLiteral("secret")));
    }
    // Only a listening server records a request whose body can be checked.
    if (status != 0) {
        // The name goes trimmed, as the login window sends it.
        const auto requests = service.server.requestsTo("/Login");
        ASSERT_EQ(requests.size(), 1u);
        const std::string name = "UserName=" + EncodeParam(QStringLiteral("user")).toStdString();
        // rfind(x, 0) == 0 holds only when the body begins with x, so the trimmed name must be the
        // first field, followed by '&'.
        EXPECT_EQ(requests[0].body.rfind(name + "&", 0), 0u) << requests[0].body;
    }
}

// A reply of 200 with LoginState 1 means success and with LoginState 0 means refused. A 503
// status, or a port where nothing listens, is a failure with its own kind, not a refusal.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Login,
    ::testing::Values(
        LoginCase{"Succeeded", 200, R"({"LoginState":1})", LoginOutcome::Succeeded, {}},
        LoginCase{"Refused", 200, R"({"LoginState":0})", LoginOutcome::Refused, {}},
        LoginCase{"Unavailable", 503, "busy", LoginOutcome::Failed, FailureKind::HttpStatus},
        LoginCase{"ClosedPort", 0, "", LoginOutcome::Failed, FailureKind::CannotConnect}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
