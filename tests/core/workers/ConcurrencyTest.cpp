// SPDX-License-Identifier: GPL-3.0-or-later
// Powerful searches and detail fetches running at the same time, all reporting to one
// window: every message arrives complete and SearchObjList ends up with every result.

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/common/MessageNumbers.h"
#include "core/common/SearchObjList.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Thread.h"
#include "core/workers/ExtractPageThread.h"
#include "core/workers/SearchDetailThread.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
namespace platform = zorvane::platform;

namespace {

// Two searches and six detail fetches run on their own threads against one site and post to one
// TestWindow. Every message must arrive whole, and every result must end up in SearchObjList.
TEST(Concurrency, TwoPowerSearchesAndSeveralFetchesAtOnce)
{
    // The statistics service answers every report with OK, so only the site's answers shape the
    // messages.
    ScriptedServer service;
    service.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("OK", "text/plain");
    });
    service.start();
    ScriptedServer site;
    // Without a page parameter this is the first search address, and a count of 15 spans two
    // result pages. Every result page has three rows, so each search yields 2 × 3 = 6 results.
    site.Get("/s.php", [](const httplib::Request& req, httplib::Response& res) {
        const std::string w = req.get_param_value("w");
        if (!req.has_param("page")) {
            res.set_content(firstPage("15"), "text/html; charset=utf-8"); // two pages
            return;
        }
        // The tag makes every caption unique across both searches and pages, for example
        // "two-p2-3". This lets the caption set below detect both lost and duplicated results.
        const std::string tag = w + "-p" + req.get_param_value("page") + "-";
        std::vector<SiteRow> rows{{{tag + "1", "http://d/" + tag + "1", "文件大小：1 KB"},
                                   {tag + "2", "http://d/" + tag + "2", "文件大小：2 KB"},
                                   {tag + "3", "http://d/" + tag + "3", "文件大小：3 KB"}}};
        res.set_content(resultPage(rows), "text/html; charset=utf-8");
    });
    // The ed2k link carries the id taken from the path, so each detail answer can be traced back
    // to the fetch that asked for it.
    site.Get(R"(/file/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        res.set_content(detailPage("<a href=\"ed2k://|file|f" + id + "|1|A|/\">x</a>"),
                        "text/html; charset=utf-8");
    });
    site.start();
    pointSettingsAt(service.root(), site.root());

    TestWindow window;
    // Both searches are started before any fetch, so searches and fetches overlap on the shared
    // window.
    for (const QByteArray& keyWords : {QByteArray("one"), QByteArray("two")}) {
        auto search = std::make_unique<TZYHExtractPageThread>();
        search->setKeyWords(keyWords);
        search->setMainHandle(window.handle());
        platform::Thread::start(std::move(search));
    }
    constexpr int kFetches = 6;
    std::vector<TSearchObjPtr> requests;
    for (int i = 0; i < kFetches; ++i) {
        // Each fetch gets its own TSearchObj, and its DeatilsControlName carries the index i. That
        // index is the only link from a detail message back to its request.
        requests.push_back(std::make_shared<TSearchObj>());
        requests.back()->DeatilsControlName = QString("ItemED2KShowEdit%1").arg(i);
        auto fetch = std::make_unique<TZYHSearchDetailThread>();
        fetch->setSearchUrl(site.root() + "/file/" + QByteArray::number(i));
        fetch->setMainHandle(window.handle());
        fetch->setSearchObject(requests.back());
        fetch->setFromType(1);
        platform::Thread::start(std::move(fetch));
    }

    // Waits for two end messages with wParam 1, one per search, and six detail messages.
    // waitForWorkers then makes sure no thread is still posting when the counts are checked.
    ASSERT_TRUE(window.runUntil([&] {
        return window.messages(Msg::ThreadOver, 1).size() == 2 &&
               window.messages(Msg::GetSingleDetail).size() == kFetches;
    }));
    ASSERT_TRUE(waitForWorkers());

    // Each search sent one count notice (wParam 2) and neither ended in failure (wParam 3).
    EXPECT_EQ(window.messages(Msg::ThreadOver, 2).size(), 2u);
    EXPECT_TRUE(window.messages(Msg::ThreadOver, 3).empty());
    const auto results = window.messages(Msg::ThreadOver, 5);
    // 2 searches × 2 pages × 3 rows = 12 result messages.
    ASSERT_EQ(results.size(), 12u);
    std::set<QString> captions;
    const auto listed = SearchObjList.Snapshot();
    for (const auto& result : results) {
        ASSERT_NE(result.object, nullptr);
        EXPECT_EQ(result.object->SearchUrl, "http://d/" + result.object->Caption);
        EXPECT_EQ(result.object->Size.left(5), QStringLiteral(u"文件大小："));
        EXPECT_NE(std::find(listed.begin(), listed.end(), result.object), listed.end());
        captions.insert(result.object->Caption);
    }
    // A set of 12 captions out of 12 messages means no result was lost or repeated across the two
    // searches.
    EXPECT_EQ(captions.size(), 12u) << "every result of both searches, each once";

    for (const auto& detail : window.messages(Msg::GetSingleDetail)) {
        EXPECT_TRUE(detail.resultData.isEmpty());
        const QString name = detail.object->DeatilsControlName;
        const QString id = name.mid(QString("ItemED2KShowEdit").size());
        EXPECT_EQ(detail.object->eMuleAddr, "ed2k://|file|f" + id + "|1|A|/");
    }
}

} // namespace
