// SPDX-License-Identifier: GPL-3.0-or-later
// The powerful search end to end: a scripted resource site and statistics service on
// loopback, the worker, and a test window receiving message 1025.

#include "core/workers/ExtractPageThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "core/common/SearchObjList.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Thread.h"
#include "protocol/CodePage.h"
#include "support/ExpectedAgent.h"
#include "support/LogLines.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
namespace platform = zorvane::platform;

namespace {

// One scripted answer of the fake site. The status defaults to 200; `respond` lets a test stream
// the answer itself.
struct Page
{
    int status = 200;
    std::string body;
    /// Answers in place of status and body when set.
    std::function<void(httplib::Response&)> respond = {};
};

/// A page script: page 0 is the first search address, n > 0 result page n.
using SiteScript = std::function<Page(int page)>;

/// A result page with one result whose caption names the page.
Page onePerPage(int page)
{
    const std::string n = std::to_string(page);
    return {200, resultPage({{{"r" + n, "http://detail/" + n, "文件大小：" + n + " MB"}}})};
}

// The messages that end a search, as the tests below expect them: wParam 1 after all pages, 3 on
// failure, 4 when nothing was found. wParam 2 (the count) and 5 (a result) do not end it.
bool isEnd(const Received& received)
{
    return received.message == Msg::ThreadOver &&
           (received.wParam == 1 || received.wParam == 3 || received.wParam == 4);
}

class PowerSearch : public ::testing::Test
{
protected:
    /// Starts the statistics service and the site with `script`.
    void serve(SiteScript script)
    {
        // The script is stored before the site starts, because the handler reads m_script through
        // `this` on the server's thread.
        m_script = std::move(script);
        m_service.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        m_service.start();
        // A request without a page parameter is the first search address and counts as page 0.
        m_site.Get("/s.php", [this](const httplib::Request& req, httplib::Response& res) {
            const int page =
                req.has_param("page") ? std::atoi(req.get_param_value("page").c_str()) : 0;
            const Page answer = m_script(page);
            // A streaming answer skips the status and body below.
            if (answer.respond) {
                answer.respond(res);
                return;
            }
            res.status = answer.status;
            res.set_content(answer.body, "text/html; charset=utf-8");
        });
        m_site.start();
        // Points the worker's settings at the two loopback servers, so nothing leaves the machine.
        pointSettingsAt(m_service.root(), m_site.root());
    }

    /// A worker for `keyWords` reporting to `handle`, with m_inFlight pages in flight.
    std::unique_ptr<TZYHExtractPageThread> worker(const QByteArray& keyWords,
                                                  platform::WindowHandle handle) const
    {
        // Built but not started, so a test can still attach a stop request before Thread::start.
        auto thread = std::make_unique<TZYHExtractPageThread>();
        thread->setKeyWords(keyWords);
        thread->setMainHandle(handle);
        thread->setPagesInFlight(m_inFlight);
        return thread;
    }

    /// Runs one search to its end message and waits for the worker.
    void run(const QByteArray& keyWords = "abc")
    {
        // Pumps the window until any end message arrives, then waits for the worker thread. Only
        // after that are the checks for exactly one end message, placed last, reliable.
        platform::Thread::start(worker(keyWords, m_window.handle()));
        ASSERT_TRUE(m_window.runUntil([this] {
            const auto& all = m_window.messages();
            return std::any_of(all.begin(), all.end(), isEnd);
        }));
        ASSERT_TRUE(waitForWorkers());
        const auto& all = m_window.messages();
        EXPECT_EQ(std::count_if(all.begin(), all.end(), isEnd), 1) << "one end message per run";
        EXPECT_TRUE(isEnd(all.back())) << "nothing after the end message";
    }

    /// The wParams of the messages received, in order.
    std::vector<int> notices() const
    {
        // Only the wParams are kept; message numbers are ignored here, so PageProgress must not be
        // recorded in tests that use this.
        std::vector<int> wParams;
        for (const auto& received : m_window.messages()) {
            wParams.push_back(static_cast<int>(received.wParam));
        }
        return wParams;
    }

    /// The targets of the page requests, in order.
    std::vector<std::string> pageTargets() const
    {
        std::vector<std::string> targets;
        // Each target holds the path and the query string, so page numbers and keyword encoding
        // are compared exactly.
        for (const auto& request : m_site.requestsTo("/s.php")) {
            targets.push_back(request.target);
        }
        return targets;
    }

    std::string pageTarget(int page) const
    {
        // pageTarget(0) is "/s.php?w=abc&order=0" and pageTarget(2) is
        // "/s.php?w=abc&order=0&page=2". It holds only for the keywords "abc".
        return "/s.php?w=abc&order=0" + (page > 0 ? "&page=" + std::to_string(page) : "");
    }

    /// One page at a time unless a test says otherwise: the order on the wire is then
    /// exactly the order of the pages.
    int m_inFlight = 1;
    SiteScript m_script; // outlives the servers that call it
    ScriptedServer m_service;
    ScriptedServer m_site;
    TestWindow m_window;
};

// --- Result counts and the pages they make the worker read ---

struct CountCase
{
    const char* name;
    std::string count; ///< as the count sentence writes it
    int notice;        ///< lParam of the count notice
    int pages;         ///< result pages read
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerSearchCount : public PowerSearch, public ::testing::WithParamInterface<CountCase>
{};

// The count on the first search address decides how many result pages are read. The notice carries
// the count, capped at 100.
TEST_P(PowerSearchCount, ReadsThePagesTheCountSpans)
{
    const CountCase& c = GetParam();
    serve([&c](int page) { return page == 0 ? Page{200, firstPage(c.count)} : onePerPage(page); });
    run();

    std::vector<int> expected{2};
    // Expected: one count notice (2), one result (5) per page read, then the end (1). For "Eleven"
    // that is 2, 5, 5, 1, with targets for pages 0, 1 and 2.
    expected.insert(expected.end(), c.pages, 5);
    expected.push_back(1);
    EXPECT_EQ(notices(), expected);
    // The count notice is the first message. Counts above 100 are reported as 100, as the cases
    // 101, "1,234" and 2147483647 show.
    EXPECT_EQ(m_window.messages().front().lParam, c.notice);

    // Pages are requested strictly in order after the first search address, because m_inFlight is
    // 1.
    std::vector<std::string> targets{pageTarget(0)};
    for (int page = 1; page <= c.pages; ++page) {
        targets.push_back(pageTarget(page));
    }
    EXPECT_EQ(pageTargets(), targets);

    const auto results = m_window.messages(Msg::ThreadOver, 5);
    for (int page = 1; page <= c.pages; ++page) {
        EXPECT_EQ(results[page - 1].object->Caption, QString("r%1").arg(page));
    }
}

// Ten results make one page, eleven make two. Anything of 100 or more reads ten pages; "0" reads
// none and still ends with 1, not 4.
INSTANTIATE_TEST_SUITE_P(Counts, PowerSearchCount,
                         ::testing::Values(CountCase{"ZeroWithOtherTime", "0", 0, 0},
                                           CountCase{"One", "1", 1, 1},
                                           CountCase{"Ten", "10", 10, 1},
                                           CountCase{"Eleven", "11", 11, 2},
                                           CountCase{"Hundred", "100", 100, 10},
                                           CountCase{"HundredAndOne", "101", 100, 10},
                                           CountCase{"ThousandsSeparator", "1,234", 100, 10},
                                           CountCase{"LargestNumber", "2147483647", 100, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Searches that end before the result pages ---

TEST_F(PowerSearch, ZeroResultMarkerEndsWithNothingFound)
{
    // The zero-result marker ends the search at once with wParam 4 and lParam 0. No result page is
    // asked for and no error line is logged.
    serve([](int page) { return page == 0 ? Page{200, zeroResultPage()} : onePerPage(page); });
    // Log lines are counted before and after, because the log file may already hold lines from
    // earlier tests.
    const int logged = countErrorLogLinesAbout({m_site.root(), m_service.root()});
    run();
    EXPECT_EQ(notices(), std::vector<int>{4});
    EXPECT_EQ(m_window.messages().front().lParam, 0);
    EXPECT_EQ(pageTargets().size(), 1u);
    EXPECT_EQ(countErrorLogLinesAbout({m_site.root(), m_service.root()}), logged);
}

TEST_F(PowerSearch, HomeRedirectEndsWithNothingFound)
{
    // The redirect goes to the site's own root, the only redirect treated as "nothing found".
    serve([this](int page) {
        return page == 0 ? Page{200, homeRedirectPage(m_site.root().toStdString())}
                         : onePerPage(page);
    });
    // Empty keywords still make a request, with an empty w parameter.
    run(QByteArray());
    EXPECT_EQ(notices(), std::vector<int>{4});
    EXPECT_EQ(pageTargets(), std::vector<std::string>{"/s.php?w=&order=0"});
}

TEST_F(PowerSearch, RedirectToAnotherSiteIsNotTheHomeRedirect)
{
    // Only the redirect to this site's own root means "nothing found"; without a count
    // cell the page then fails as any page without one does.
    serve([](int page) {
        // A redirect to any other root is not the nothing-found case. Having no count cell, it
        // fails with wParam 3.
        return page == 0 ? Page{200, homeRedirectPage("http://elsewhere.invalid")}
                         : onePerPage(page);
    });
    run();
    EXPECT_EQ(notices(), std::vector<int>{3});
}

TEST_F(PowerSearch, MissingCountCellFailsWithOneLogLine)
{
    serve([](int page) {
        return page == 0 ? Page{200, "<html><body>no count here</body></html>"} : onePerPage(page);
    });
    // The exact error line: the empty count text and the address it came from. It must appear
    // exactly once more after the run.
    const QByteArray line = "'' is not a valid integer value (result count of " + m_site.root() +
                            "/s.php?w=abc&order=0)";
    const int logged = countErrorLogLines(line);
    run();
    EXPECT_EQ(notices(), std::vector<int>{3});
    EXPECT_EQ(m_window.messages().front().lParam, 0);
    EXPECT_EQ(countErrorLogLines(line), logged + 1);
}

TEST_F(PowerSearch, CountTooLargeFails)
{
    serve([](int page) {
        // One more than the largest 32-bit int: the count does not fit, so the search fails before
        // asking for any result page.
        return page == 0 ? Page{200, firstPage("2147483648")} : onePerPage(page);
    });
    run();
    EXPECT_EQ(notices(), std::vector<int>{3});
    EXPECT_EQ(pageTargets().size(), 1u);
}

TEST_F(PowerSearch, UnreachableSiteFailsWithOneLogLine)
{
    serve(onePerPage);
    // refusedRoot gives an address with no listener, so the first search address cannot connect.
    const QByteArray refused = refusedRoot();
    pointSettingsAt(m_service.root(), refused);
    const int logged = countErrorLogLines(refused.mid(7)); // "127.0.0.1:port"
    run();
    EXPECT_EQ(notices(), std::vector<int>{3});
    EXPECT_EQ(countErrorLogLines(refused.mid(7)), logged + 1);
}

TEST_F(PowerSearch, FirstPageErrorStatusFails)
{
    // A 500 fails the search even though the body holds a valid count of 5.
    serve([](int page) { return page == 0 ? Page{500, firstPage("5")} : onePerPage(page); });
    run();
    EXPECT_EQ(notices(), std::vector<int>{3});
}

// --- Result pages ---

TEST_F(PowerSearch, ThreeRowsOfTwoCellsGiveSixResultsInOrder)
{
    // Three rows of two cells give six results, read row by row. The fourth cell has no caption or
    // address, and the fifth has no size label.
    const std::vector<SiteRow> rows{
        {{"Alpha", "http://d/1", "文件大小：1,234.56 MB"},
         {"Beta", "http://d/2", "文件大小：700 KB"}},
        {{"Gamma", "http://d/3", "文件大小：1.5 GB"}, {"", "", "文件大小：3 KB"}},
        {{"Epsilon", "http://d/5", ""}, {"Zeta", "http://d/1", "文件大小：12 B"}}};
    serve([&rows](int page) {
        return page == 0 ? Page{200, firstPage("6")} : Page{200, resultPage(rows)};
    });
    std::vector<bool> listedOnArrival;
    // The observer runs as each message arrives, recording whether the object was already in
    // SearchObjList at that moment.
    m_window.setObserver([&](const Received& r) {
        if (r.message == Msg::ThreadOver && r.wParam == 5) {
            listedOnArrival.push_back(r.inSearchObjList);
        }
    });
    // The keywords are converted with toAnsi, so the worker receives bytes in the code page the
    // key word cases name.
    run(zorvane::protocol::toAnsi(QStringLiteral(u"电影 abc")));

    EXPECT_EQ(notices(), (std::vector<int>{2, 5, 5, 5, 5, 5, 5, 1}));
    const auto results = m_window.messages(Msg::ThreadOver, 5);
    ASSERT_EQ(results.size(), 6u);

    struct Expected
    {
        QString caption, url;
        const char16_t* size;
    };
    const std::vector<Expected> expected{
        {"Alpha", "http://d/1", u"文件大小：1,234.56 MB"},
        {"Beta", "http://d/2", u"文件大小：700 KB"},
        {"Gamma", "http://d/3", u"文件大小：1.5 GB"},
        {"", "", u"文件大小：3 KB"},
        {"Epsilon", "http://d/5", u"文件大小：12 B"}, // no label of its own: the next cell's
        {"Zeta", "http://d/1", u"文件大小：12 B"}};
    // Every result carries, as its Referer, the page 1 address with its keywords percent-encoded.
    const QString referer =
        QString::fromUtf8(m_site.root()) + "/s.php?w=%E7%94%B5%E5%BD%B1+abc&order=0&page=1";
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const TSearchObj& obj = *results[i].object;
        EXPECT_EQ(obj.Caption, expected[i].caption);
        EXPECT_EQ(obj.SearchUrl, expected[i].url);
        EXPECT_EQ(obj.Size, QString::fromUtf16(expected[i].size));
        EXPECT_EQ(obj.Referer, referer);
        // KeyWords are filled only for results that have an address; the cell without one gets an
        // empty string.
        EXPECT_EQ(obj.KeyWords,
                  expected[i].url.isEmpty() ? QString() : QStringLiteral(u"电影 abc"));
        EXPECT_TRUE(obj.eMuleAddr.isEmpty());
        EXPECT_TRUE(results[i].resultData.isEmpty());
    }
    // Each result is handed over before it joins the list, and joins it afterwards;
    // the two results with the same address are separate objects.
    EXPECT_EQ(listedOnArrival, std::vector<bool>(6, false));
    const auto listed = SearchObjList.Snapshot();
    for (const auto& result : results) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), result.object), listed.end());
    }
    EXPECT_NE(results[0].object, results[5].object);
}

struct SizeCase
{
    const char* name;
    std::string label;
    bool matches; ///< false: the whole text from the cell to the table's end is kept
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerSearchSize : public PowerSearch, public ::testing::WithParamInterface<SizeCase>
{};

TEST_P(PowerSearchSize, TakesTheLabelOnlyWhenItMatches)
{
    // The label is copied into the lambda's capture by reference, so it must outlive the site.
    const std::string label = GetParam().label;
    serve([&label](int page) {
        return page == 0 ? Page{200, firstPage("1")}
                         : Page{200, resultPage({{{"x", "http://d/x", label}}})};
    });
    run();
    const auto results = m_window.messages(Msg::ThreadOver, 5);
    ASSERT_EQ(results.size(), 1u);
    const QString size = results[0].object->Size;
    // A matching label is kept exactly as written. A label that does not match leaves Size as the
    // raw text from the cell's link up to "</table>", with the label somewhere inside it.
    if (GetParam().matches) {
        EXPECT_EQ(size, QString::fromStdString(label));
    } else {
        EXPECT_TRUE(size.startsWith("<a href=\"http://d/x\"")) << size.toStdString();
        EXPECT_TRUE(size.endsWith("</table>")) << size.toStdString();
        EXPECT_TRUE(size.contains(QString::fromStdString(label)));
    }
}

// Accepted: a number with optional thousands separators and decimals, then one ASCII blank and a
// unit. A missing blank, a comma without decimals, a full-width blank, or no label at all is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PowerSearchSize,
    ::testing::Values(SizeCase{"DecimalWithBlank", "文件大小：1.5 GB", true},
                      SizeCase{"Integer", "文件大小：700 KB", true},
                      SizeCase{"ThousandsAndDecimals", "文件大小：1,234.56 MB", true},
                      SizeCase{"NoBlankBeforeUnit", "文件大小：1.5GB", false},
                      SizeCase{"CommaWithoutDecimals", "文件大小：1,234 MB", false},
                      SizeCase{"FullWidthBlank", "文件大小：1.5\u3000GB", false},
                      SizeCase{"NoLabel", "1.5 GB", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerSearch, TableWithAnotherTagTextGivesNoResults)
{
    serve([](int page) {
        // Only the table tag text differs from the usual one, so the result table is not
        // recognised.
        return page == 0 ? Page{200, firstPage("3")}
                         : Page{200, resultPage({{{"x", "http://d/x", "文件大小：1 KB"}}},
                                                "table style=\"width:700px\" border=\"0\"")};
    });
    run();
    // The count promised three results, yet the search ends normally with no result and no
    // failure.
    EXPECT_EQ(notices(), (std::vector<int>{2, 1}));
}

TEST_F(PowerSearch, TableTagTextComparesWithoutAsciiCase)
{
    serve([](int page) {
        // The same tag text in upper case is still recognised, so the comparison ignores ASCII
        // case.
        return page == 0 ? Page{200, firstPage("3")}
                         : Page{200, resultPage({{{"x", "http://d/x", "文件大小：1 KB"}}},
                                                "TABLE STYLE=\"WIDTH:700PX;WORD-BREAK:BREAK-ALL;"
                                                "WORD-WRAP:BREAK-WORD\" BORDER=\"0\" "
                                                "CELLPADDING=\"0\" CELLSPACING=\"0\"")};
    });
    run();
    EXPECT_EQ(notices(), (std::vector<int>{2, 5, 1}));
}

TEST_F(PowerSearch, SecondPageFailureAfterResults)
{
    // A count of 25 spans three pages. Page 2 fails, so page 3 is never asked for.
    serve([](int page) {
        if (page == 0) {
            return Page{200, firstPage("25")};
        }
        if (page == 2) {
            return Page{500, "busy"};
        }
        return Page{200, resultPage({{{"a", "http://d/a", "文件大小：1 KB"},
                                      {"b", "http://d/b", "文件大小：2 KB"}}})};
    });
    const QByteArray port = m_site.root().mid(7);
    const int logged = countErrorLogLines(port);
    run();
    // Page 1's two results are delivered before page 2 fails the search.
    EXPECT_EQ(notices(), (std::vector<int>{2, 5, 5, 3}));
    EXPECT_EQ(m_window.messages().front().lParam, 25);
    EXPECT_EQ(pageTargets(),
              (std::vector<std::string>{pageTarget(0), pageTarget(1), pageTarget(2)}));
    EXPECT_EQ(countErrorLogLines(port), logged + 1);
    // The end says why, with the page that failed.
    const Received& end = m_window.messages().back();
    ASSERT_TRUE(end.failure);
    EXPECT_EQ(end.failure->Kind, FailureKind::HttpStatus);
    EXPECT_EQ(end.failure->Status, 500);
    EXPECT_TRUE(end.failure->Text.contains(QString::fromStdString(pageTarget(2))))
        << end.failure->Text.toStdString();
}

// --- What goes on the wire ---

TEST_F(PowerSearch, ReportThenPagesWithTheBrowserIdentity)
{
    // A count of 12 spans two pages, so the site sees three GETs in all.
    serve([](int page) { return page == 0 ? Page{200, firstPage("12")} : onePerPage(page); });
    run();

    const auto reports = m_service.requestsTo("/Tongji");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].method, "POST");
    // The report body is compared byte for byte. It is sent once per search, before any page.
    EXPECT_EQ(reports[0].body, "AppName=J1bmU=S2VzdH&TongjiType===MQ");
    EXPECT_EQ(reports[0].header("User-Agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_FALSE(reports[0].hasHeader("Referer"));

    const auto pages = m_site.requestsTo("/s.php");
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& request : pages) {
        EXPECT_EQ(request.method, "GET");
        // Every page request is HTTP/1.0 with the expected browser agent and the site root plus
        // "/" as Referer.
        EXPECT_EQ(request.version, "HTTP/1.0");
        EXPECT_EQ(request.header("User-Agent"), kExpectedBrowserAgent);
        EXPECT_EQ(request.header("Referer"), m_site.root().toStdString() + "/");
    }
}

TEST_F(PowerSearch, StatisticsServiceDownChangesNothing)
{
    // The statistics service refuses the connection, yet the search runs exactly as usual.
    serve([](int page) { return page == 0 ? Page{200, firstPage("1")} : onePerPage(page); });
    const QByteArray refused = refusedRoot();
    pointSettingsAt(refused, m_site.root());
    // Neither address may appear in a new error line, so a failed report is not logged.
    const int logged = countErrorLogLinesAbout({refused, m_site.root()});
    run();
    EXPECT_EQ(notices(), (std::vector<int>{2, 5, 1}));
    EXPECT_EQ(countErrorLogLinesAbout({refused, m_site.root()}), logged);
}

struct KeyWordCase
{
    const char* name;
    QByteArray keyWords; ///< code page 936
    std::string w;
};

void PrintTo(const KeyWordCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerSearchKeyWords : public PowerSearch, public ::testing::WithParamInterface<KeyWordCase>
{};

TEST_P(PowerSearchKeyWords, EncodeIntoTheAddress)
{
    // The zero-result page ends the search after the first address, which isolates the encoding of
    // w.
    serve([](int page) { return page == 0 ? Page{200, zeroResultPage()} : onePerPage(page); });
    run(GetParam().keyWords);
    EXPECT_EQ(pageTargets(), std::vector<std::string>{"/s.php?w=" + GetParam().w + "&order=0"});
}

// A blank becomes "+". A character code page 936 cannot hold arrives as "%3F". The listed
// punctuation passes unescaped, and "&=+~/#%" is escaped.
INSTANTIATE_TEST_SUITE_P(
    KeyWords, PowerSearchKeyWords,
    ::testing::Values(
        KeyWordCase{"Blank", "a b", "a+b"},
        KeyWordCase{"Chinese", zorvane::protocol::toAnsi(QStringLiteral(u"中")), "%E4%B8%AD"},
        KeyWordCase{"OutsideGbk", zorvane::protocol::toAnsi(QStringLiteral(u"x\U0001F600y")),
                    "x%3Fy"},
        KeyWordCase{"KeptPunctuation", "!$'()*-.@_", "!$'()*-.@_"},
        KeyWordCase{"EscapedPunctuation", "&=+~/#%", "%26%3D%2B%7E%2F%23%25"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The window going away ---

TEST_F(PowerSearch, WindowGoneBeforeTheCountStopsReading)
{
    // The count of 30 would mean three pages, but the handle belongs to no window.
    serve([](int page) { return page == 0 ? Page{200, firstPage("30")} : onePerPage(page); });
    const int logged = countErrorLogLinesAbout({m_site.root(), m_service.root()});
    // No window owns the handle.
    platform::Thread::start(worker("abc", platform::allocateHandle()));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(pageTargets(), std::vector<std::string>{pageTarget(0)});
    EXPECT_EQ(countErrorLogLinesAbout({m_site.root(), m_service.root()}), logged);
}

TEST_F(PowerSearch, WindowClosedDuringTheSearchStopsReading)
{
    serve([](int page) { return page == 0 ? Page{200, firstPage("100")} : onePerPage(page); });
    // Held in a unique_ptr so the window can be destroyed while the worker still runs.
    auto window = std::make_unique<TestWindow>();
    platform::Thread::start(worker("abc", window->handle()));
    // Two ThreadOver messages: the count notice and at least one result.
    ASSERT_TRUE(window->runUntilCount(Msg::ThreadOver, 2)); // count notice and a result
    const auto delivered = window->messages(Msg::ThreadOver, 5).size();
    const bool ended = !window->messages(Msg::ThreadOver, 1).empty();
    // Destroys the window. The worker's next post then has no receiver.
    window.reset();
    ASSERT_TRUE(waitForWorkers());
    ASSERT_FALSE(ended) << "the search ran through before the window closed";
    // One page per result: after the k results delivered, at most page k + 1 was asked
    // for, and its undelivered result ended the search.
    EXPECT_LE(pageTargets().size(), 1 + delivered + 1);
}

// --- Stopping a search ---

/// How the page in flight answers once the search was asked to stop.
struct StopCase
{
    const char* name;
    Page inFlight;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerSearchStop : public PowerSearch, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(PowerSearchStop, EndsWithThePageInFlightWithoutAWord)
{
    // The handler for page 3 blocks until the test releases it. thirdAsked tells the test that
    // page 3 is in flight.
    std::mutex lock;
    std::condition_variable changed;
    bool thirdAsked = false;
    bool released = false;
    const Page inFlight = GetParam().inFlight;
    serve([&](int page) {
        if (page == 0) {
            return Page{200, firstPage("100")}; // ten pages
        }
        if (page == 3) {
            std::unique_lock guard(lock);
            thirdAsked = true;
            changed.notify_all();
            // The wait releases the lock, so the test thread can set released.
            changed.wait(guard, [&] { return released; });
            return inFlight;
        }
        return onePerPage(page);
    });
    const int logged = countErrorLogLinesAbout({m_site.root(), m_service.root()});
    // PageProgress messages are recorded too from here on, alongside ThreadOver.
    m_window.recordPageProgress();
    auto stop = std::make_shared<StopRequest>();
    auto thread = worker("abc", m_window.handle());
    thread->setStopRequest(stop);
    platform::Thread::start(std::move(thread));
    ASSERT_TRUE(m_window.runUntil([&] {
        const std::lock_guard guard(lock);
        return thirdAsked;
    }));

    // The stop is requested while page 3 is still unanswered and only then released. The worker
    // must drop that page's answer, whether it holds results or a 500.
    stop->request();
    {
        const std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(waitForWorkers());
    // One more pump picks up any message posted before the worker ended, so nothing late escapes
    // the comparison.
    m_window.runUntil([] { return true; }); // nothing may be left on its way

    std::vector<std::pair<unsigned, int>> received;
    for (const auto& message : m_window.messages()) {
        received.emplace_back(message.message, static_cast<int>(message.wParam));
    }
    // Each page's progress precedes its result. Page 3 gets its progress, then neither a result
    // nor an end message, and the failure case adds no wParam 3.
    const std::vector<std::pair<unsigned, int>> expected{
        {Msg::ThreadOver, 2},   {Msg::PageProgress, 1}, {Msg::ThreadOver, 5},
        {Msg::PageProgress, 2}, {Msg::ThreadOver, 5},   {Msg::PageProgress, 3}};
    EXPECT_EQ(received, expected) << "no result of the page in flight, no end message";
    for (const auto& progress : m_window.messages(Msg::PageProgress)) {
        // The count of 100 gives ten pages, the total each progress message carries.
        EXPECT_EQ(progress.lParam, 10) << "pages to read in all";
    }
    // No page after 3 is requested once the stop is asked for.
    EXPECT_EQ(pageTargets(), (std::vector<std::string>{pageTarget(0), pageTarget(1), pageTarget(2),
                                                       pageTarget(3)}));
    EXPECT_EQ(countErrorLogLinesAbout({m_site.root(), m_service.root()}), logged);
}

INSTANTIATE_TEST_SUITE_P(InFlight, PowerSearchStop,
                         ::testing::Values(StopCase{"Results", onePerPage(3)},
                                           StopCase{"Failure", Page{500, "busy"}}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PowerSearch, StopAskedBeforeTheStartSendsNothing)
{
    serve([](int page) { return page == 0 ? Page{200, firstPage("30")} : onePerPage(page); });
    auto stop = std::make_shared<StopRequest>();
    // The stop is requested before the thread starts.
    stop->request();
    auto thread = worker("abc", m_window.handle());
    thread->setStopRequest(stop);
    platform::Thread::start(std::move(thread));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_TRUE(m_window.messages().empty());
    EXPECT_TRUE(pageTargets().empty());
    // Not one message, page request or usage report results.
    EXPECT_TRUE(m_service.requests().empty()) << "not even the usage report";
}

// --- A hostile site: result tables that never end ---

/// Peak resident memory of this process so far, in MiB.
long peakMiB()
{
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is a peak, so it never
    // falls.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false; // the sanitizer keeps freed memory for a while
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The same test for compilers that report the sanitizer through __has_feature.
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

/// Pages read: the most a search reads, but for the sanitizers, under which the parser
/// runs many times slower (and memory is not measured).
constexpr int kEndlessPages = kMemoryMeasured ? 10 : 2;

/// About 1 MB: 500 result cells of 2 KB each, no size label anywhere and no "</table>",
/// so every cell's text runs to the end of the page.
std::string endlessTablePage(int page)
{
    // 500 cells with 2000 'y' each make roughly 1 MB. None of them has a size label.
    std::vector<SiteRow> rows;
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(page) + "-" + std::to_string(i);
        rows.push_back({{"r" + n, "http://detail/" + n, std::string(2000, 'y')}});
    }
    std::string text = resultPage(rows);
    // Cuts the page at the first "</table>", so every cell's size text would run to the end of the
    // page.
    text.resize(text.find("</table>"));
    return text + "</div></body></html>";
}

TEST_F(PowerSearch, EndlessResultTablesStayWithinBoundedMemory)
{
    serve([](int page) {
        // A count of kEndlessPages × 10 spans exactly kEndlessPages pages.
        return page == 0 ? Page{200, firstPage(std::to_string(kEndlessPages * 10))}
                         : Page{200, endlessTablePage(page)};
    });
    const long before = peakMiB();
    run();

    const auto results = m_window.messages(Msg::ThreadOver, 5);
    // 50 of the 500 cells of each page are taken.
    ASSERT_EQ(results.size(), kEndlessPages * 50u);
    qsizetype kept = 0;
    qsizetype longest = 0;
    for (const auto& result : results) {
        kept += result.object->Size.size();
        longest = std::max(longest, result.object->Size.size());
    }
    const long grown = peakMiB() - before;
    std::cout << kEndlessPages << " endless 1 MB pages: peak memory grew by " << grown << " MiB, "
              << kept / 1024 << " Ki characters of size text kept, the longest " << longest << '\n';
    // No single Size text may exceed kSizeTextLimit, even though each cell's raw text runs to the
    // page's end.
    EXPECT_LE(longest, kSizeTextLimit);
    // Per page: at most the page budget, plus the part every cell may keep on its own.
    EXPECT_LE(kept, kEndlessPages * (kPageSizeTextBudget + 500 * kSizeTextFreePerCell));
    if (kMemoryMeasured) {
        // Growth of the peak memory is only meaningful without a sanitizer.
        EXPECT_LT(grown, 300);
    }
    // The results come from the first 50 cells of each page, in page order: "r1-0" first and
    // "r10-49" last for ten pages.
    EXPECT_EQ(results.front().object->Caption, QStringLiteral("r1-0"));
    EXPECT_EQ(results.back().object->Caption, QStringLiteral("r%1-49").arg(kEndlessPages));
}

// --- A hostile site: pages that flood ---

struct FloodCase
{
    const char* name;
    int pages;                ///< result pages the count spans
    int cellsPerPage;         ///< cells of each page's result table
    int perPage;              ///< results taken of each page, in order
    std::vector<int> leftOut; ///< the count logged for each page (0: no line)
};

void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerSearchFlood : public PowerSearch, public ::testing::WithParamInterface<FloodCase>
{};

/// A result page of `cells` cells in rows of five, each a link named "p<page>-<i>".
std::string floodPage(int page, int cells)
{
    std::vector<SiteRow> rows;
    for (int i = 0; i < cells; ++i) {
        if (i % 5 == 0) {
            rows.emplace_back();
        }
        const std::string n = std::to_string(page) + "-" + std::to_string(i);
        rows.back().push_back({"p" + n, "http://detail/" + n, "文件大小：1 KB"});
    }
    return resultPage(rows);
}

TEST_P(PowerSearchFlood, TakesAtMostFiftyAPageAndFiveHundredASearch)
{
    const FloodCase& c = GetParam();
    serve([&c](int page) {
        return page == 0 ? Page{200, firstPage(std::to_string(c.pages * 10))}
                         : Page{200, floodPage(page, c.cellsPerPage)};
    });
    // The "left out" warning lines already present are counted for each page before the run.
    std::vector<int> before;
    for (int page = 1; page <= c.pages; ++page) {
        // The trailing blank keeps "left out 5" from matching a line such as "left out 50".
        before.push_back(countLogLines(
            "W1", "left out " + QByteArray::number(c.leftOut[page - 1]) + " results of " +
                      m_site.root() + QByteArray::fromStdString(pageTarget(page)) + " "));
    }
    run();

    const auto results = m_window.messages(Msg::ThreadOver, 5);
    std::vector<QString> expected;
    for (int page = 1; page <= c.pages; ++page) {
        // Up to perPage results from each page, stopping at 500 for the search. Ten pages of 55
        // cells give 10 × 50 = 500.
        for (int i = 0; i < c.perPage && int(expected.size()) < 500; ++i) {
            expected.push_back(QString("p%1-%2").arg(page).arg(i));
        }
    }
    ASSERT_EQ(results.size(), expected.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        ASSERT_EQ(results[i].object->Caption, expected[i]) << i;
    }
    // Being cut short is not a failure: the search still ends with wParam 1.
    EXPECT_EQ(notices().back(), 1) << "a flood is cut, not a failure";
    for (int page = 1; page <= c.pages; ++page) {
        const QByteArray line = "left out " + QByteArray::number(c.leftOut[page - 1]) +
                                " results of " + m_site.root() +
                                QByteArray::fromStdString(pageTarget(page)) + " ";
        // Exactly one W1 line for each page that lost results, naming the count lost and the page
        // address, and none for pages kept whole.
        EXPECT_EQ(countLogLines("W1", line), before[page - 1] + (c.leftOut[page - 1] > 0 ? 1 : 0))
            << "page " << page;
    }
}

// 1000 cells give 950 left out per page; 51 cells lose one. Pages of 10 cells lose nothing and log
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Floods, PowerSearchFlood,
    ::testing::Values(FloodCase{"FiftyIsKept", 1, 50, 50, {0}},
                      FloodCase{"FiftyOneLosesOne", 1, 51, 50, {1}},
                      FloodCase{"ThousandCells", 2, 1000, 50, {950, 950}},
                      FloodCase{
                          "TenPagesMakeFiveHundred", 10, 55, 50, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
                      FloodCase{"RealPagesUntouched", 3, 10, 10, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Result pages side by side ---

/// Pages of a site that answers some of them only once others were answered: a page
/// waits until every page it waits for has been answered (or a guard of ten seconds ran
/// out, which only a worker that does not keep those pages in flight lets happen).
class HeldPages
{
public:
    // Maps each page to the pages that must be answered before it.
    explicit HeldPages(std::map<int, std::set<int>> waitsFor) : m_waitsFor(std::move(waitsFor)) {}

    /// Called by the site's handler for `page` before it answers; then answered(page).
    void before(int page)
    {
        // Counts the page as being handled and tracks the highest count seen. A page listed in
        // m_waitsFor then waits, with the lock released, until every page it waits for is
        // answered.
        std::unique_lock guard(m_lock);
        ++m_concurrent;
        m_mostConcurrent = std::max(m_mostConcurrent, m_concurrent);
        const auto waits = m_waitsFor.find(page);
        if (waits != m_waitsFor.end()) {
            const bool all = m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
                // std::includes needs sorted ranges, which both sets provide.
                return std::includes(m_answered.begin(), m_answered.end(), waits->second.begin(),
                                     waits->second.end());
            });
            // Records a timeout, which happens only if a waited-for page was never requested
            // alongside this one.
            m_guardRanOut = m_guardRanOut || !all;
        }
    }
    void answered(int page)
    {
        const std::lock_guard guard(m_lock);
        // Lowers the count and wakes every page waiting on this one.
        --m_concurrent;
        m_answered.insert(page);
        m_changed.notify_all();
    }
    bool guardRanOut() const
    {
        const std::lock_guard guard(m_lock);
        return m_guardRanOut;
    }
    int mostConcurrent() const
    {
        const std::lock_guard guard(m_lock);
        return m_mostConcurrent;
    }

private:
    const std::map<int, std::set<int>> m_waitsFor;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<int> m_answered;
    int m_concurrent = 0;
    int m_mostConcurrent = 0;
    bool m_guardRanOut = false;
};

struct SideBySideCase
{
    const char* name;
    std::map<int, std::set<int>> waitsFor; ///< page: the pages answered before it
    int failing;                           ///< the page answered with 500; 0 for none
    std::vector<int> resultPages;          ///< pages whose results reach the window, in order
};

void PrintTo(const SideBySideCase& c, std::ostream* os)
{
    *os << c.name;
}

class PagesSideBySide : public PowerSearch, public ::testing::WithParamInterface<SideBySideCase>
{};

TEST_P(PagesSideBySide, ResultsReachTheWindowInPageOrder)
{
    const SideBySideCase& c = GetParam();
    // Three pages may be in flight, so later pages can be answered before earlier ones.
    m_inFlight = 3;
    HeldPages held(c.waitsFor);
    serve([&](int page) {
        if (page == 0) {
            // A count of 50 spans five pages.
            return Page{200, firstPage("50")}; // five pages
        }
        held.before(page);
        // before and answered bracket the handler, so mostConcurrent counts the pages the site
        // holds at once.
        const Page answer = page == c.failing ? Page{500, "busy"} : onePerPage(page);
        held.answered(page);
        return answer;
    });
    m_window.recordPageProgress();
    run();

    // A timeout would mean a page waited for a later page that had not been requested alongside
    // it.
    EXPECT_FALSE(held.guardRanOut()) << "the pages waited for were never requested side by side";
    EXPECT_LE(held.mostConcurrent(), 3);
    // Each page's progress, then its result; a failure after the pages before it.
    std::vector<std::pair<unsigned, int>> expected{{Msg::ThreadOver, 2}};
    for (const int page : c.resultPages) {
        expected.emplace_back(Msg::PageProgress, page);
        expected.emplace_back(Msg::ThreadOver, 5);
    }
    // A failing page ends the search after the results of the pages before it. In
    // "FailureBeforeEarlierPages", page 3 fails first, yet pages 1 and 2 are delivered before
    // progress 3 and the end with wParam 3.
    if (c.failing != 0) {
        expected.emplace_back(Msg::PageProgress, c.failing);
        expected.emplace_back(Msg::ThreadOver, 3);
    } else {
        expected.emplace_back(Msg::ThreadOver, 1);
    }
    std::vector<std::pair<unsigned, int>> received;
    for (const auto& message : m_window.messages()) {
        received.emplace_back(message.message, static_cast<int>(message.wParam));
    }
    EXPECT_EQ(received, expected);
    const auto results = m_window.messages(Msg::ThreadOver, 5);
    ASSERT_EQ(results.size(), c.resultPages.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].object->Caption, QString("r%1").arg(c.resultPages[i]));
        EXPECT_EQ(results[i].object->Referer,
                  QString::fromUtf8(m_site.root()) +
                      QString::fromStdString(pageTarget(c.resultPages[i])));
    }
    if (c.failing != 0) {
        const Received& end = m_window.messages().back();
        ASSERT_TRUE(end.failure);
        EXPECT_TRUE(end.failure->Text.contains(QString::fromStdString(pageTarget(c.failing))))
            << end.failure->Text.toStdString();
    }
    // The first search address and each page asked once (as far as they went out); page 1
    // goes out beside the first search address, so either may reach the site first.
    const auto targets = pageTargets();
    // Any repeated request would make the set smaller than the list.
    const std::set<std::string> distinct(targets.begin(), targets.end());
    EXPECT_EQ(distinct.size(), targets.size());
    EXPECT_EQ(distinct.count(pageTarget(0)), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, PagesSideBySide,
    ::testing::Values(
        SideBySideCase{"InOrder", {}, 0, {1, 2, 3, 4, 5}},
        SideBySideCase{"LaterPagesFirst", {{1, {2, 3}}, {2, {3}}}, 0, {1, 2, 3, 4, 5}},
        SideBySideCase{"ThirdBeforeTheFirst", {{1, {3}}, {4, {5}}}, 0, {1, 2, 3, 4, 5}},
        SideBySideCase{"FailureAfterALaterPage", {{2, {3}}}, 2, {1}},
        SideBySideCase{"FailureBeforeEarlierPages", {{1, {3}}, {2, {3}}}, 3, {1, 2}},
        SideBySideCase{"FirstPageFailsLast", {{1, {2, 3}}}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InFlightCase
{
    const char* name;
    int setting; ///< given to setPagesInFlight
    int most;    ///< the most pages the site may see at once
};

void PrintTo(const InFlightCase& c, std::ostream* os)
{
    *os << c.name;
}

class PagesInFlightSetting : public PowerSearch, public ::testing::WithParamInterface<InFlightCase>
{};

TEST_P(PagesInFlightSetting, BoundsThePagesRequestedAtOnceAndChangesNoResult)
{
    // The setting under test; the site sees the pages only through HeldPages.
    m_inFlight = GetParam().setting;
    HeldPages held({});
    serve([&](int page) {
        if (page == 0) {
            return Page{200, firstPage("100")};
        }
        held.before(page);
        // A moment for the pages in flight to meet at the site.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Page answer = onePerPage(page);
        held.answered(page);
        return answer;
    });
    run();
    // The site never sees more pages at once than the setting allows, clamped as the cases show.
    EXPECT_LE(held.mostConcurrent(), GetParam().most);
    std::vector<int> expected{2};
    expected.insert(expected.end(), 10, 5);
    expected.push_back(1);
    // Whatever the setting, all ten pages are delivered, in page order, and the search ends
    // normally.
    EXPECT_EQ(notices(), expected);
    const auto results = m_window.messages(Msg::ThreadOver, 5);
    for (int page = 1; page <= 10; ++page) {
        EXPECT_EQ(results[page - 1].object->Caption, QString("r%1").arg(page));
    }
    // The first search address and every page once; one at a time, exactly in that order.
    const auto targets = pageTargets();
    std::vector<std::string> inOrder;
    for (int page = 0; page <= 10; ++page) {
        inOrder.push_back(pageTarget(page));
    }
    // Only with one page in flight is the request order fixed. Otherwise only the set of targets
    // is compared.
    if (GetParam().most == 1) {
        EXPECT_EQ(targets, inOrder);
    } else {
        std::vector<std::string> sorted = targets;
        std::sort(sorted.begin(), sorted.end());
        std::sort(inOrder.begin(), inOrder.end());
        EXPECT_EQ(sorted, inOrder);
    }
}

// A setting of 0 behaves as 1, and 50 as 3.
INSTANTIATE_TEST_SUITE_P(Settings, PagesInFlightSetting,
                         ::testing::Values(InFlightCase{"OneAtATime", 1, 1},
                                           InFlightCase{"Two", 2, 2}, InFlightCase{"Three", 3, 3},
                                           InFlightCase{"ZeroMeansOne", 0, 1},
                                           InFlightCase{"MoreThanAllowedMeansThree", 50, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PageOneCase
{
    const char* name;
    int inFlight;
    std::string firstPage;      ///< the first search address's reply
    bool pageOneBesideTheCount; ///< page 1 asked before the first search address answers
    std::vector<int> notices;   ///< the wParams the window receives
};

void PrintTo(const PageOneCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageOneRequest : public PowerSearch, public ::testing::WithParamInterface<PageOneCase>
{};

TEST_P(PageOneRequest, GoesBesideTheCountOnlyWhenSeveralPagesMayBeInFlight)
{
    const PageOneCase& c = GetParam();
    m_inFlight = c.inFlight;
    std::mutex lock;
    std::condition_variable changed;
    bool firstAnswered = false;
    bool pageOneAsked = false;
    bool pageOneWaited = false; // page 1 came while the first search address was unanswered
    serve([&](int page) {
        // One lock serves both pages, so the first address can wait on the condition variable
        // until page 1 arrives.
        std::unique_lock guard(lock);
        if (page == 0) {
            // Holding back the first search address proves that page 1 was sent without waiting
            // for the count. With one in flight the address answers at once.
            if (c.pageOneBesideTheCount) {
                // Answered only once page 1 was asked (or a guard ran out).
                changed.wait_for(guard, std::chrono::seconds(10), [&] { return pageOneAsked; });
            }
            firstAnswered = true;
            return Page{200, c.firstPage};
        }
        if (page == 1) {
            pageOneAsked = true;
            // Set only when page 1 arrived while the first search address was still unanswered.
            pageOneWaited = !firstAnswered;
            changed.notify_all();
        }
        return onePerPage(page);
    });
    // Results of an early page 1 must not reach the window unless the count spans that page.
    run();

    EXPECT_EQ(notices(), c.notices);
    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(pageOneWaited, c.pageOneBesideTheCount);
    }
    // Results only from the pages the count spans, in their order.
    const auto results = m_window.messages(Msg::ThreadOver, 5);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].object->Caption, QString("r%1").arg(i + 1));
    }
    const auto targets = pageTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(std::count(targets.begin(), targets.end(), pageTarget(0)), 1);
    // Page 1 is never requested twice, even though it went out before the count said it was
    // needed.
    EXPECT_LE(std::count(targets.begin(), targets.end(), pageTarget(1)), 1) << "page 1 asked once";
}

// A count of 7 spans one page. After the zero-result marker or a count of 0, an early page 1 is
// dropped: the notices are only 4, or 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    Settings, PageOneRequest,
    ::testing::Values(
        PageOneCase{"OneAtATimeWaitsForTheCount", 1, firstPage("30"), false, {2, 5, 5, 5, 1}},
        PageOneCase{"ThreeInFlight", 3, firstPage("30"), true, {2, 5, 5, 5, 1}},
        PageOneCase{"OnePageOnly", 3, firstPage("7"), true, {2, 5, 1}},
        PageOneCase{"NothingFoundDropsIt", 3, zeroResultPage(), true, {4}},
        PageOneCase{"CountOfNoneDropsIt", 3, firstPage("0"), true, {2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerSearch, StopDropsEveryRequestInFlight)
{
    // Pages 1 to 3 trickle a byte at a time and never end: only a worker that drops them
    // ends; the site then sees each connection closed.
    m_inFlight = 3;
    // asked counts page requests reaching the handler; hungUp counts connections the site saw
    // closed.
    std::mutex lock;
    std::condition_variable changed;
    int asked = 0;
    int hungUp = 0;
    serve([&](int page) {
        if (page == 0) {
            return Page{200, firstPage("100")};
        }
        {
            const std::lock_guard guard(lock);
            ++asked;
        }
        Page trickle;
        trickle.respond = [&](httplib::Response& res) {
            // Declares 1 MiB but writes one blank every 20 ms. A failed write or a sink no longer
            // writable means the worker closed the connection, which is counted.
            res.set_content_provider(1 << 20, "text/html",
                                     [&](size_t, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         if (sink.write(" ", 1) && sink.is_writable()) {
                                             return true;
                                         }
                                         const std::lock_guard guard(lock);
                                         ++hungUp;
                                         changed.notify_all();
                                         return false;
                                     });
        };
        return trickle;
    });
    const int logged = countErrorLogLinesAbout({m_site.root(), m_service.root()});
    m_window.recordPageProgress();
    auto stop = std::make_shared<StopRequest>();
    auto thread = worker("abc", m_window.handle());
    thread->setStopRequest(stop);
    platform::Thread::start(std::move(thread));
    // Waits until pages 1 to 3 are all in flight at the site.
    ASSERT_TRUE(m_window.runUntil([&] {
        const std::lock_guard guard(lock);
        return asked == 3;
    }));
    stop->request();
    // The worker can end only by dropping all three connections, because their answers never
    // finish.
    ASSERT_TRUE(waitForWorkers());
    {
        std::unique_lock guard(lock);
        // Up to 30 seconds for the site's writers to notice each closed connection.
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return hungUp == 3; }))
            << hungUp << " of 3 connections closed";
    }
    std::vector<std::pair<unsigned, int>> received;
    for (const auto& message : m_window.messages()) {
        received.emplace_back(message.message, static_cast<int>(message.wParam));
    }
    // Only the count notice and page 1's progress arrive; no result and no end message.
    EXPECT_EQ(received, (std::vector<std::pair<unsigned, int>>{{Msg::ThreadOver, 2},
                                                               {Msg::PageProgress, 1}}));
    // The first search address plus pages 1 to 3: no page is requested after the stop.
    EXPECT_EQ(pageTargets().size(), 4u) << "nothing requested after the stop";
    EXPECT_EQ(countErrorLogLinesAbout({m_site.root(), m_service.root()}), logged);
}

} // namespace
