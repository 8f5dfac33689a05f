// SPDX-License-Identifier: GPL-3.0-or-later
// The powerful search through SearchSession against a loopback site that answers every
// page (the first search address included) after BENCH_DELAY_MS (200 by default): ten
// result pages of ten results, one page at a time against three in flight, in rounds that
// alternate the two (BENCH_RUNS rounds, 3 by default; medians count). Prints the wall time
// of the whole search and of its result pages (from page 1's progress to the end), their
// ratios, and whether both gave the same results in the same order.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <httplib.h>

#include "core/common/Settings.h"
#include "core/platform/Curl.h"
#include "core/session/SearchSession.h"
#include "support/SitePages.h"

namespace session = zorvane::session;
using namespace zorvane::testkit;

namespace {

// Outcome of one search: its timings, the results it reported, and whether it finished.
struct Run
{
    double wholeMs = 0;
    // Runs from the progress report of page 1 to the end; stays 0 if page 1 is never reported.
    double pagesMs = 0;
    std::vector<QString> results; ///< name, size and detail page of each, in order
    // Set only by finished; a failure leaves it false.
    bool ok = false;
};

// Runs one powerful search with the given number of pages in flight and blocks in a local event
// loop until the session reports finished or failed.
Run search(int pagesInFlight)
{
    session::SearchSession searches;
    searches.setPagesInFlight(pagesInFlight);
    Run run;
    QEventLoop loop;
    QElapsedTimer whole;
    QElapsedTimer pages;
    QObject::connect(&searches, &session::SearchSession::progress, [&](int page, int, int) {
        if (page == 1) {
            pages.start();
        }
    });
    // Results can arrive in several batches. They are appended in arrival order, so the later
    // comparison checks order as well as content.
    QObject::connect(&searches, &session::SearchSession::results,
                     [&](session::SearchKind, const std::vector<session::FoundResult>& found) {
                         for (const auto& result : found) {
                             run.results.push_back(result.Data.Name + QLatin1Char('|') +
                                                   result.Data.SizeText + QLatin1Char('|') +
                                                   result.Data.DetailUrl);
                         }
                     });
    QObject::connect(&searches, &session::SearchSession::finished, [&](session::SearchKind, int) {
        run.ok = true;
        loop.quit();
    });
    QObject::connect(&searches, &session::SearchSession::failed,
                     [&](session::SearchKind, const TFailure& failure) {
                         std::fprintf(stderr, "search failed: %s\n", qPrintable(failure.Text));
                         loop.quit();
                     });
    // The whole timer starts before startPowerful, so it includes the first search address and its
    // delay.
    whole.start();
    searches.startPowerful(QStringLiteral("bench"));
    loop.exec();
    run.wholeMs = whole.nsecsElapsed() / 1e6;
    run.pagesMs = pages.isValid() ? pages.nsecsElapsed() / 1e6 : 0;
    return run;
}

// Takes the upper middle when the count is even: for 4 values it returns the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zorvane::platform::curlGlobalInit();
    const int delayMs = qEnvironmentVariableIsSet("BENCH_DELAY_MS")
                            ? qEnvironmentVariableIntValue("BENCH_DELAY_MS")
                            : 200;
    const int runs =
        qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

    httplib::Server site;
    // Posts to /Tongji get a plain OK at once, without the delay.
    site.Post("/Tongji", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("OK", "text/plain");
    });
    // The delay is slept inside the handler, so every page costs at least delayMs. With one page
    // in flight, the ten result pages take at least ten delays one after another.
    site.Get("/s.php", [delayMs](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // A request without a page parameter is the first search address.
        if (!req.has_param("page")) {
            res.set_content(firstPage("100"), "text/html; charset=utf-8");
            return;
        }
        // Names come from page and row, so page 3 gives 资源 3-1 to 3-10 with sizes 1.5 GB to 10.5
        // GB. Every result is distinct, and any reordering shows in the comparison.
        const std::string page = req.get_param_value("page");
        std::vector<SiteRow> rows;
        for (int i = 1; i <= 10; ++i) {
            const std::string n = page + "-" + std::to_string(i);
            rows.push_back({{"资源 " + n + " [1080p].mkv", "http://detail.invalid/" + n,
                             "文件大小：" + std::to_string(i) + ".5 GB"}});
        }
        res.set_content(resultPage(rows), "text/html; charset=utf-8");
    });
    // A free loopback port is bound first, so the root address is known before serving starts on
    // its own thread.
    const int port = site.bind_to_any_port("127.0.0.1");
    std::thread serving([&site] { site.listen_after_bind(); });
    while (!site.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Service and site both point at the loopback root, and LoadSettings runs only after the
    // variables are set.
    const std::string root = "http://127.0.0.1:" + std::to_string(port);
    ::setenv("ZORVANE_SERVICE_URL", root.c_str(), 1);
    ::setenv("ZORVANE_SITE_URL", root.c_str(), 1);
    LoadSettings();

    std::vector<double> whole[2];
    std::vector<double> pages[2];
    bool identical = true;
    std::size_t found = 0;
    const int inFlight[2] = {1, 3};
    // Each round runs one in flight and then three, so a change in the machine's load touches
    // both.
    for (int round = 0; round < runs; ++round) {
        std::vector<QString> first;
        for (int i = 0; i < 2; ++i) {
            const Run run = search(inFlight[i]);
            if (!run.ok) {
                site.stop();
                serving.join();
                return 1;
            }
            whole[i].push_back(run.wholeMs);
            pages[i].push_back(run.pagesMs);
            // The one-in-flight run is the reference for its round; the three-in-flight run must
            // match it in full, order included.
            if (i == 0) {
                first = run.results;
            } else {
                identical = identical && run.results == first;
            }
            found = run.results.size();
        }
    }
    site.stop();
    serving.join();

    for (int i = 0; i < 2; ++i) {
        std::printf("%d in flight: whole search %7.1f ms, result pages %7.1f ms (median of %d)\n",
                    inFlight[i], median(whole[i]), median(pages[i]), runs);
    }
    std::printf("ratio 3/1: whole search %.3f, result pages %.3f (goal <= 0.45); %zu results, "
                "%s\n",
                median(whole[1]) / median(whole[0]), median(pages[1]) / median(pages[0]), found,
                identical ? "identical" : "DIFFERENT");
    // Exits 0 only if every round agreed and the last run found all 100 results, ten pages of ten.
    return identical && found == 100 ? 0 : 1;
}
