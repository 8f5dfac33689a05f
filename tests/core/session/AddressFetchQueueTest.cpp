// SPDX-License-Identifier: GPL-3.0-or-later
// The address fetch queue against a real search session and a real resource site on
// loopback whose detail pages answer only when the test lets them: never more than two
// fetches on the site at once, every address arriving, failures counted without stopping
// the rest, stop() and forgotten fetches ending a run as stopped, and a queue or session
// destroyed mid-run.

#include "core/session/AddressFetchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/session/SearchSession.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/SitePages.h"
#include "support/TestEnvironment.h"
#include "support/TestWindow.h"

using namespace zorvane::testkit;
using zorvane::session::AddressFetchQueue;
using zorvane::session::AddressToFetch;
using zorvane::session::SearchSession;

namespace {

/// Runs the event loop until `done` holds; false when it did not within a minute (a
/// guard against hangs, not a measure).
bool runUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer limit(60000);
    while (!done() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

/// The address the site's detail page /file/<n> holds.
QString addressOf(int n)
{
    return QStringLiteral("ed2k://|file|f%1|%1|A|/").arg(n);
}

/// A resource site whose detail pages are held until the test releases them:
/// /file/<n> holds addressOf(n), /nolink/<n> holds no link, /fail/<n> answers 500. It
/// counts the detail requests being answered at once.
class HeldSite
{
public:
    HeldSite()
    {
        m_site.Get(R"(/(file|nolink|fail)/(\d+))", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
            hold();
            const std::string kind = req.matches[1];
            const std::string n = req.matches[2];
            if (kind == "fail") {
                res.status = 500;
                res.set_content("busy", "text/plain");
            } else if (kind == "nolink") {
                res.set_content(detailPage("<p>no link</p>"), "text/html; charset=utf-8");
            } else {
                res.set_content(
                    detailPage("<a href=\"ed2k://|file|f" + n + "|" + n + "|A|/\">f" + n + "</a>"),
                    "text/html; charset=utf-8");
            }
        });
        m_site.start();
        pointSettingsAt(m_site.root(), m_site.root());
    }

    ~HeldSite() { open(); } // before the server waits for its handlers

    HeldSite(const HeldSite&) = delete;
    HeldSite& operator=(const HeldSite&) = delete;

    /// The address of detail page `path` (e.g. "/file/3") on this site.
    QString url(const std::string& path) const { return QString::fromStdString(m_site.url(path)); }

    /// Lets `count` held or later requests answer.
    void release(int count = 1)
    {
        const std::lock_guard guard(m_lock);
        m_releases += count;
        m_changed.notify_all();
    }
    /// Lets every request answer from now on.
    void open()
    {
        const std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

    /// Requests being held or answered now.
    int inFlight() const
    {
        const std::lock_guard guard(m_lock);
        return m_inFlight;
    }
    /// Requests answered so far.
    int answered() const
    {
        const std::lock_guard guard(m_lock);
        return m_answered;
    }
    /// The most requests in flight at once so far.
    int mostInFlight() const
    {
        const std::lock_guard guard(m_lock);
        return m_mostInFlight;
    }
    /// The detail pages asked for, sorted (fetches in flight together arrive in any order).
    QStringList paths() const
    {
        QStringList paths;
        for (const RecordedRequest& request : m_site.requests()) {
            paths << QString::fromStdString(request.path);
        }
        paths.sort();
        return paths;
    }

private:
    void hold()
    {
        std::unique_lock lock(m_lock);
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
        m_changed.wait(lock, [this] { return m_open || m_releases > 0; });
        if (!m_open) {
            --m_releases;
        }
        --m_inFlight;
        ++m_answered;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_releases = 0;
    bool m_open = false;
    int m_inFlight = 0;
    int m_mostInFlight = 0;
    int m_answered = 0;
    ScriptedServer m_site; // last: goes first, once open() let its handlers end
};

/// What the session and the queue told, as short readable lines. Made before the queue,
/// so that it hears each answer of the session before the queue reacts to it.
struct Told
{
    explicit Told(SearchSession& session)
    {
        QObject::connect(&session, &SearchSession::addressFetched, &session,
                         [this](int id, const QString& address) {
                             answer(id, QStringLiteral("address %1 %2").arg(id).arg(address));
                         });
        QObject::connect(&session, &SearchSession::addressMissing, &session,
                         [this](int id) { answer(id, QStringLiteral("missing %1").arg(id)); });
        QObject::connect(
            &session, &SearchSession::addressFailed, &session,
            [this](int id, const TFailure&) { answer(id, QStringLiteral("failed %1").arg(id)); });
    }

    /// Records the queue's signals.
    void watch(AddressFetchQueue& queue)
    {
        QObject::connect(&queue, &AddressFetchQueue::fetchStarted, &queue, [this](int id) {
            queueLines << QStringLiteral("started %1").arg(id);
            started << id;
            // The queue's fetches not answered yet, this one included.
            const auto open = std::count_if(started.begin(), started.end(),
                                            [this](int s) { return !answeredIds.contains(s); });
            mostOwnInFlight = std::max(mostOwnInFlight, static_cast<int>(open));
        });
        QObject::connect(&queue, &AddressFetchQueue::progress, &queue, [this](int done, int total) {
            queueLines << QStringLiteral("progress %1/%2").arg(done).arg(total);
        });
        QObject::connect(&queue, &AddressFetchQueue::ended, &queue,
                         [this](int fetched, int notFetched, bool stopped) {
                             queueLines << QStringLiteral("ended %1 %2 %3")
                                               .arg(fetched)
                                               .arg(notFetched)
                                               .arg(stopped ? "stopped" : "done");
                             ++ends;
                         });
    }

    /// The answers so far, sorted (fetches in flight together answer in any order).
    QStringList sortedAnswers() const
    {
        QStringList sorted = answers;
        sorted.sort();
        return sorted;
    }

    QStringList queueLines;
    QStringList answers;
    QList<int> answeredIds;
    QList<int> started;
    int ends = 0;
    int mostOwnInFlight = 0;

private:
    void answer(int id, const QString& line)
    {
        answers << line;
        answeredIds << id;
    }
};

std::vector<AddressToFetch> filePages(const HeldSite& site, int from, int to)
{
    std::vector<AddressToFetch> items;
    for (int n = from; n <= to; ++n) {
        items.push_back({n, site.url("/file/" + std::to_string(n))});
    }
    return items;
}

/// A queue on a session, the answers and the queue's signals recorded, against a site
/// that holds its detail pages until released.
class AddressFetchQueueRun : public testing::Test
{
protected:
    AddressFetchQueueRun() { told.watch(queue); }

    HeldSite site;
    SearchSession session;
    Told told{session};
    AddressFetchQueue queue{session};
};

TEST_F(AddressFetchQueueRun, FetchesTwoAtATimeUntilAllAddressesArrived)
{

    constexpr int kCount = 6;
    EXPECT_EQ(queue.start(filePages(site, 1, kCount)), kCount);
    EXPECT_TRUE(queue.running());
    for (int answered = 0; answered < kCount; ++answered) {
        // After each answer the queue fills its two places again, and no more.
        const int expected = std::min(AddressFetchQueue::kParallelFetches, kCount - answered);
        ASSERT_TRUE(runUntil([&] {
            return site.answered() == answered && site.inFlight() == expected;
        })) << "answered "
            << answered << ", in flight " << site.inFlight();
        site.release();
    }
    ASSERT_TRUE(runUntil([&] { return told.ends == 1; }));
    ASSERT_TRUE(waitForWorkers());

    EXPECT_EQ(site.mostInFlight(), AddressFetchQueue::kParallelFetches);
    EXPECT_EQ(told.mostOwnInFlight, AddressFetchQueue::kParallelFetches);
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(queue.done(), kCount);
    EXPECT_EQ(queue.total(), kCount);
    EXPECT_EQ(told.started, (QList<int>{1, 2, 3, 4, 5, 6}));
    QStringList addresses;
    for (int n = 1; n <= kCount; ++n) {
        addresses << QStringLiteral("address %1 %2").arg(n).arg(addressOf(n));
    }
    addresses.sort();
    EXPECT_EQ(told.sortedAnswers(), addresses);
    const QStringList progress = told.queueLines.filter(QStringLiteral("progress"));
    EXPECT_EQ(progress, (QStringList{"progress 0/6", "progress 1/6", "progress 2/6", "progress 3/6",
                                     "progress 4/6", "progress 5/6", "progress 6/6"}));
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 6 0 done"));
}

TEST_F(AddressFetchQueueRun, FailuresAreCountedAndTheOthersGoOn)
{
    site.open();

    const std::vector<AddressToFetch> items{
        {1, site.url("/fail/1")},
        {2, site.url("/nolink/2")},
        {3, QString::fromUtf8(refusedRoot()) + QStringLiteral("/file/3")},
        {4, site.url("/file/4")},
        {5, QString()}, // a result without a detail page: the fetch fails, the run goes on
        {6, site.url("/file/6")},
    };
    EXPECT_EQ(queue.start(items), 6);
    // A fetch the window starts itself beside the queue's: answered to the window only.
    session.fetchAddress(50, site.url("/file/50"));
    ASSERT_TRUE(runUntil([&] { return told.ends == 1; }));
    ASSERT_TRUE(runUntil([&] { return told.answers.size() == 7; }));
    ASSERT_TRUE(waitForWorkers());

    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 2 4 done"));
    EXPECT_EQ(told.queueLines.filter(QStringLiteral("progress")).last(),
              QStringLiteral("progress 6/6"));
    EXPECT_EQ(told.sortedAnswers(),
              (QStringList{"address 4 " + addressOf(4), "address 50 " + addressOf(50),
                           "address 6 " + addressOf(6), "failed 1", "failed 3", "failed 5",
                           "missing 2"}));
    // The queue's own fetches never took more than two places (the window's fetch is not
    // the queue's business).
    EXPECT_LE(told.mostOwnInFlight, AddressFetchQueue::kParallelFetches);
}

TEST_F(AddressFetchQueueRun, StopStartsNothingNewAndTheFetchesInFlightStillReachTheWindow)
{

    queue.start(filePages(site, 1, 5));
    ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    EXPECT_TRUE(queue.stop());
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 0 0 stopped"));
    EXPECT_FALSE(queue.stop()) << "nothing left to stop";

    site.open();
    ASSERT_TRUE(runUntil([&] { return told.answers.size() == 2; }));
    ASSERT_TRUE(waitForWorkers()); // a fetch started by an answer would have a worker
    EXPECT_EQ(told.sortedAnswers(),
              (QStringList{"address 1 " + addressOf(1), "address 2 " + addressOf(2)}));
    EXPECT_EQ(site.paths(), (QStringList{"/file/1", "/file/2"}));
    EXPECT_EQ(told.started, (QList<int>{1, 2}));
    EXPECT_EQ(told.ends, 1);
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 0 0 stopped"))
        << "answers after the end do not count";
}

TEST_F(AddressFetchQueueRun, ARunStartedAfterAStopWaitsForThePlacesTheOldOneHolds)
{

    queue.start(filePages(site, 1, 3));
    ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    queue.stop();
    EXPECT_EQ(queue.start(filePages(site, 1, 5)), 3) << "1 and 2 are still in flight";
    EXPECT_TRUE(queue.running());
    EXPECT_EQ(told.started, (QList<int>{1, 2})) << "both places are still taken";

    site.release(); // one of the old fetches answers: one place for the new run
    ASSERT_TRUE(runUntil([&] { return told.started.size() == 3; }));
    EXPECT_EQ(told.started.last(), 3);
    site.open();
    ASSERT_TRUE(runUntil([&] { return told.ends == 2; }));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(site.mostInFlight(), 2);
    EXPECT_EQ(told.started, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 3 0 done"));
    EXPECT_EQ(told.answers.size(), 5);
}

TEST_F(AddressFetchQueueRun, ForgottenFetchesEndTheRunAsStoppedAndFreeTheirPlaces)
{

    queue.start(filePages(site, 1, 3));
    ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    session.forgetFetches(); // the window cleared its list
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 0 0 stopped"));

    queue.start(filePages(site, 7, 7));
    EXPECT_EQ(told.started, (QList<int>{1, 2, 7})) << "the forgotten fetches hold no place";
    site.open();
    ASSERT_TRUE(runUntil([&] { return told.ends == 2; }));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(told.answers, QStringList{"address 7 " + addressOf(7)});
    EXPECT_EQ(told.queueLines.last(), QStringLiteral("ended 1 0 done"));
}

TEST_F(AddressFetchQueueRun, TakesEachIdOnceAndLetsTheWindowWithdrawWaitingOnes)
{

    EXPECT_EQ(queue.start({}), 0);
    EXPECT_FALSE(queue.running());
    EXPECT_TRUE(told.queueLines.isEmpty()) << "no run, no word";

    auto items = filePages(site, 1, 3);
    items.push_back(items[2]);
    items.push_back(items[0]);
    EXPECT_EQ(queue.start(items), 3);
    EXPECT_EQ(queue.start(filePages(site, 2, 4)), 1) << "2 in flight, 3 waiting";
    EXPECT_EQ(queue.total(), 4);
    EXPECT_TRUE(queue.withdraw(3));
    EXPECT_FALSE(queue.withdraw(3));
    EXPECT_FALSE(queue.withdraw(1)) << "in flight";
    EXPECT_FALSE(queue.withdraw(99));
    EXPECT_EQ(queue.total(), 3);

    site.open();
    ASSERT_TRUE(runUntil([&] { return told.ends == 1; }));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(told.queueLines,
              (QStringList{"progress 0/3", "started 1", "started 2", "progress 0/4", "progress 0/3",
                           "progress 1/3", "started 4", "progress 2/3", "progress 3/3",
                           "ended 3 0 done"}));
    EXPECT_EQ(site.paths(), (QStringList{"/file/1", "/file/2", "/file/4"}));
}

TEST_F(AddressFetchQueueRun, WithdrawingTheLastOneLeftEndsTheRun)
{

    // 3 waits behind the two places a stopped run still holds.
    queue.start(filePages(site, 1, 2));
    ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    queue.stop();
    EXPECT_EQ(queue.start(filePages(site, 3, 3)), 1);
    EXPECT_TRUE(queue.withdraw(3));
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(told.queueLines.mid(told.queueLines.indexOf("ended 0 0 stopped")),
              (QStringList{"ended 0 0 stopped", "progress 0/1", "progress 0/0", "ended 0 0 done"}));

    site.open();
    ASSERT_TRUE(runUntil([&] { return told.answers.size() == 2; }));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(site.paths(), (QStringList{"/file/1", "/file/2"}));
    EXPECT_EQ(told.ends, 2);
}

TEST(AddressFetchQueue, GoingMidRunNeitherCrashesNorHangs)
{
    HeldSite site;
    auto session = std::make_unique<SearchSession>();
    int answers = 0;
    QObject::connect(session.get(), &SearchSession::addressFetched, session.get(),
                     [&answers] { ++answers; });

    // The queue goes first: the fetches in flight still reach the window.
    {
        AddressFetchQueue queue(*session);
        queue.start(filePages(site, 1, 4));
        ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    }
    site.release(2);
    ASSERT_TRUE(runUntil([&] { return answers == 2; }));
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(site.paths(), (QStringList{"/file/1", "/file/2"}));

    // The session goes first: the run ends without a word and nothing starts again.
    AddressFetchQueue queue(*session);
    int ends = 0;
    QObject::connect(&queue, &AddressFetchQueue::ended, &queue, [&ends] { ++ends; });
    queue.start(filePages(site, 5, 8));
    ASSERT_TRUE(runUntil([&] { return site.inFlight() == 2; }));
    session.reset();
    EXPECT_FALSE(queue.running());
    site.open();
    ASSERT_TRUE(waitForWorkers());
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(queue.start(filePages(site, 9, 9)), 0);
    EXPECT_FALSE(queue.stop());
    EXPECT_EQ(site.paths().size(), 4);
}

} // namespace
