// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/SearchSession.h"

#include <algorithm>
#include <utility>

#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/Settings.h"
#include "core/common/SharedRecords.h"
#include "core/common/TextHelpers.h"
#include "core/platform/Thread.h"
#include "core/session/FileSize.h"
#include "core/session/PagesInFlight.h"
#include "core/session/PowerSearchRun.h"
#include "core/session/ServiceReply.h"
#include "core/session/SizeBytes.h"
#include "core/workers/ExtractPageThread.h"
#include "core/workers/SearchDetailThread.h"
#include "core/workers/SearchThread.h"
#include "protocol/CodePage.h"
#include "protocol/ResourceSite.h"

namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;

namespace zorvane::session {

namespace {

// The failure text is converted with toAnsi before it is written under the tag E1.
void logFailure(const TFailure& failure)
{
    WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(failure.Text));
}

} // namespace

/// One running powerful search and what it has told so far.
struct SearchSession::PowerRun
{
    // Destroying the PowerSearchRun asks its worker to stop; the run of m_handleRun stays null,
    // because UMThreadOver uses only the counts.
    std::unique_ptr<PowerSearchRun> run;
    int found = 0;       ///< results passed on
    // -1 means that no count notice has come yet.
    long siteCount = -1; ///< the site's count notice, when it came
};

// m_handleRun exists from the start, so messages that come on the session's own handle always have
// counts to update.
SearchSession::SearchSession(QObject* parent)
    : QObject(parent), m_handleRun(std::make_unique<PowerRun>())
{
    m_window.setHandler(Msg::SearchResult,
                        [this](platform::WParam, platform::LParam l) { ReceiveMessage(l); });
    m_window.setHandler(Msg::GetSingleDetail,
                        [this](platform::WParam, platform::LParam l) { UMGetSingleDetail(l); });
    // A powerful-search worker given the session's own handle reports as a run that
    // cannot be stopped.
    m_window.setHandler(Msg::ThreadOver, [this](platform::WParam w, platform::LParam l) {
        // This one state serves every worker reporting on this handle, which is why the end
        // notices reset its counts.
        UMThreadOver(*m_handleRun, w, l);
    });
    m_window.setHandler(Msg::PageProgress, [this](platform::WParam page, platform::LParam pages) {
        pageProgress(page, pages);
    });
}

SearchSession::~SearchSession() = default; // every run asked to stop, later messages refused

void SearchSession::startNormal(const QString& keywordBoxText)
{
    QString keyWords = keywordBoxText;
    // Only ASCII spaces are removed: "a b" becomes "ab", while other blanks stay.
    keyWords.remove(QLatin1Char(' '));
    TSearchThread::Create(keyWords, handle());
}

void SearchSession::startLucky()
{
    TSearchThread::Create(QString(), handle());
}

void SearchSession::startPowerful(const QString& keywordBoxText)
{
    // Dropping stopped or ended runs first keeps m_runs from growing with each search.
    pruneRuns();
    auto run = std::make_unique<PowerRun>();
    // This raw pointer stays valid because the PowerRun is heap-owned by m_runs; pruneRuns()
    // erases it only once the run is stopped or ended and not busy.
    PowerRun* const state = run.get();
    run->run = std::make_unique<PowerSearchRun>(
        [this, state](platform::WParam w, platform::LParam l) { UMThreadOver(*state, w, l); },
        [this](platform::WParam page, platform::LParam pages) { pageProgress(page, pages); });
    auto worker = std::make_unique<TZYHExtractPageThread>();
    worker->setKeyWords(zorvane::protocol::toAnsi(Trim(keywordBoxText)));
    worker->setMainHandle(run->run->handle());
    worker->setStopRequest(run->run->stopRequest());
    // A value set in m_pagesInFlight wins; without one, the settings file is read again at each
    // start.
    worker->setPagesInFlight(m_pagesInFlight.value_or(PagesInFlightSetting()));
    // The run is stored before its worker starts, so the handle and stop request given to the
    // worker belong to a live run.
    m_runs.push_back(std::move(run));
    platform::Thread::start(std::move(worker));
}

bool SearchSession::stop()
{
    // With no live run, nothing is stopped and stopped() is not emitted.
    if (!powerSearchRunning()) {
        return false;
    }
    for (const auto& run : m_runs) {
        // Every run is asked, ended ones included; a stopped run passes no later message on.
        run->run->stop();
    }
    // A run whose message is being handled survives this prune and goes at a later one.
    pruneRuns();
    Q_EMIT stopped();
    return true;
}

bool SearchSession::powerSearchRunning() const
{
    // m_handleRun is not counted, since it has no run to stop.
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [](const auto& run) { return !run->run->stopped() && !run->run->ended(); });
}

void SearchSession::fetchAddress(int requestId, const QString& detailUrl)
{
    auto request = std::make_shared<TSearchObj>();
    // The answer carries this handle back, and UMGetSingleDetail matches the request by it.
    request->Handle = platform::allocateHandle(); // names this request in the answer
    request->DeatilsControlName = QString::number(requestId);
    // The pair maps the handle to the caller's requestId until the answer comes or forgetFetches()
    // runs.
    m_fetches.emplace_back(request->Handle, requestId);

    auto worker = std::make_unique<TZYHSearchDetailThread>();
    worker->setFromType(kFromSingleResult);
    worker->setSearchObject(std::move(request));
    worker->setSearchUrl(zorvane::protocol::toAnsi(detailUrl));
    worker->setMainHandle(handle());
    platform::Thread::start(std::move(worker));
}

void SearchSession::forgetFetches()
{
    // Answers that arrive after this find no entry and are dropped, with their records freed.
    m_fetches.clear();
    Q_EMIT fetchesForgotten();
}

void SearchSession::ReceiveMessage(platform::LParam lParam)
{
    // Adopting the record takes ownership, so it is freed on every return below.
    const std::unique_ptr<TResult> result = platform::adoptRecord<TResult>(lParam);
    if (!result) {
        return;
    }
    if (result->Failure) {
        serviceFailed(*result->Failure);
        return;
    }
    const std::optional<TServiceReply> reply = ReadServiceReply(result->JsonString);
    if (!reply) {
        // An empty reply gets its own message, so the log tells it apart from an unreadable one.
        const QString what = result->JsonString.isEmpty()
                                 ? QStringLiteral("the search service sent an empty reply")
                                 : QStringLiteral("the search service's reply is not a JSON array");
        serviceFailed(TFailure{FailureKind::Malformed,
                               what + QStringLiteral(" (") + QString::fromUtf8(SearchServiceUrl()) +
                                   QLatin1Char(')'),
                               0});
        return;
    }
    // Element 0 describes the search itself and is never shown. An element that is no
    // object, or has no link member at all, is no resource: it is left out and counted. (An
    // empty link is the service's to send: that result shows, with nothing to copy.)
    const std::vector<TServiceItem>& items = reply->Items;
    std::vector<FoundResult> found;
    // The count is one less than the items because element 0 is skipped; the empty check keeps the
    // subtraction from wrapping around.
    found.reserve(items.empty() ? 0 : items.size() - 1);
    int skipped = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const TServiceItem& item = items[i];
        if (!item.Object || !item.HasEd2k) {
            ++skipped;
            continue;
        }
        found.push_back({TResultPanelData{ResultKind::Service, item.Name, item.Ed2k,
                                          FormatFileSize(item.Size), QString()},
                         FileSizeBytes(item.Size)});
    }
    // Skipped elements and a cut reply are logged as a warning, while the results found are still
    // shown.
    if (skipped > 0 || reply->Cut) {
        QString line = QStringLiteral("search service reply (%1): ")
                           .arg(QString::fromUtf8(SearchServiceUrl()));
        if (skipped > 0) {
            line += QStringLiteral("left out %1 elements that were no object or had no link")
                        .arg(skipped);
        }
        if (reply->Cut) {
            line += (skipped > 0 ? QStringLiteral("; ") : QString()) +
                    QStringLiteral("read only its first %1 elements").arg(kMostServiceElements);
        }
        WriteLog(QStringLiteral("W1"), zorvane::protocol::toAnsi(line));
    }
    const int count = static_cast<int>(found.size());
    // A reply holding the header and three non-objects gives count 0 and skipped 3, which is a
    // failure; a reply holding only the header gives count 0 and skipped 0, which ends as zero
    // found.
    if (count == 0 && skipped > 0) {
        // The service answered, but with nothing this client can show: not "nothing found".
        serviceFailed(TFailure{FailureKind::Malformed,
                               QStringLiteral("the search service's reply held no resource, only "
                                              "%1 elements that were no object or had no link "
                                              "(%2)")
                                   .arg(skipped)
                                   .arg(QString::fromUtf8(SearchServiceUrl())),
                               0});
        return;
    }
    // results() is emitted only when there is something to show; finished() is emitted in both
    // cases, with the count.
    if (count > 0) {
        Q_EMIT results(SearchKind::Service, found);
    }
    Q_EMIT finished(SearchKind::Service, count);
}

void SearchSession::serviceFailed(const TFailure& failure)
{
    logFailure(failure);
    Q_EMIT failed(SearchKind::Service, failure);
}

void SearchSession::UMThreadOver(PowerRun& run, platform::WParam wParam, platform::LParam lParam)
{
    switch (wParam) {
    case PowerNotice::OneResult: {
        // The object stays in SearchObjList; only the record is ours.
        const std::unique_ptr<TThreadMessageData> data =
            platform::adoptRecord<TThreadMessageData>(lParam);
        if (!data || !data->ResultObject) {
            return;
        }
        const TSearchObj& object = *data->ResultObject;
        ++run.found;
        // The displayed size text drops its first kSizeLabelLength characters, while SizeTextBytes
        // reads the full text.
        Q_EMIT results(
            SearchKind::Powerful,
            {FoundResult{TResultPanelData{ResultKind::Powerful, object.Caption, QString(),
                                          object.Size.mid(protocol::kSizeLabelLength),
                                          object.SearchUrl},
                         SizeTextBytes(object.Size)}});
        return;
    }
    case PowerNotice::CountNotice:
        // The count travels in lParam and is narrowed to long.
        run.siteCount = static_cast<long>(lParam);
        return;
    case PowerNotice::AllPagesRead: {
        // exchange reads each count and resets it in one step, so the shared m_handleRun starts
        // fresh for its next search; a found of 0 with a siteCount of 120 reports a failure.
        const PowerRun told{nullptr, std::exchange(run.found, 0), std::exchange(run.siteCount, -1)};
        // With no count notice (siteCount -1) or a count of 0, zero found is a plain finish.
        if (told.found == 0 && told.siteCount > 0) {
            // The site counted results, but no page held the result table: its pages
            // are not what this client can read.
            Q_EMIT failed(SearchKind::Powerful,
                          TFailure{FailureKind::Malformed,
                                   QStringLiteral("the resource site counted %1 results, but "
                                                  "its result pages held none")
                                       .arg(told.siteCount),
                                   0});
            return;
        }
        Q_EMIT finished(SearchKind::Powerful, told.found);
        return;
    }
    case PowerNotice::NothingFound:
        // Counts are reset so a later search on the same state starts clean.
        run.found = 0;
        run.siteCount = -1;
        Q_EMIT finished(SearchKind::Powerful, 0);
        return;
    case PowerNotice::Failed: {
        run.found = 0;
        run.siteCount = -1;
        // If no failure record came, a generic malformed failure is reported instead.
        const std::unique_ptr<TFailure> failure = platform::adoptRecord<TFailure>(lParam);
        Q_EMIT failed(SearchKind::Powerful,
                      failure ? *failure
                              : TFailure{FailureKind::Malformed,
                                         QStringLiteral("the powerful search failed"), 0});
        return;
    }
    default:
        return; // unknown notices change nothing
    }
}

void SearchSession::UMGetSingleDetail(platform::LParam lParam)
{
    // The record and its object are freed however this ends.
    const std::unique_ptr<TThreadMessageData> data =
        platform::adoptRecord<TThreadMessageData>(lParam);
    if (!data || !data->ResultObject) {
        return;
    }
    // This is the handle that fetchAddress() allocated for the request.
    const platform::WindowHandle request = data->ResultObject->Handle;
    const auto waiting =
        std::find_if(m_fetches.begin(), m_fetches.end(),
                     [request](const auto& fetch) { return fetch.first == request; });
    if (waiting == m_fetches.end()) {
        return; // forgotten meanwhile (the list was cleared), or never asked for
    }
    const int requestId = waiting->second;
    // Erasing the entry means a second answer for the same handle finds nothing.
    m_fetches.erase(waiting);

    // The outcome is compared in upper case, so its letter case from the worker does not matter.
    const QByteArray outcome = data->ResultData.toUpper();
    const QString address = data->ResultObject->eMuleAddr;
    if (outcome == DetailOutcome::Read) {
        // An address that is only the ed2k prefix counts as missing.
        if (address.isEmpty() || address == kEd2kAddressPrefix) {
            Q_EMIT addressMissing(requestId); // not an address to copy or hand over
            return;
        }
        Q_EMIT addressFetched(requestId, address);
        return;
    }
    // The worker's own failure, when it sent one, is more precise than the generic ones below.
    if (data->Failure) {
        Q_EMIT addressFailed(requestId, *data->Failure);
        return;
    }
    // Any outcome other than Read or Refused is reported as a failed connection.
    Q_EMIT addressFailed(requestId,
                         outcome == DetailOutcome::Refused
                             ? TFailure{FailureKind::Refused,
                                        QStringLiteral("the resource site refuses more requests "
                                                       "today"),
                                        0}
                             : TFailure{FailureKind::CannotConnect,
                                        QStringLiteral("the detail page could not be read"), 0});
}

void SearchSession::pageProgress(platform::WParam page, platform::LParam sitePages)
{
    // sitePages is clamped to 0 through 2^30 before narrowing to int; the first count is then
    // capped at kPageLimit, while the second stays the site's own.
    const int pages = static_cast<int>(std::clamp<platform::LParam>(sitePages, 0, 1 << 30));
    Q_EMIT progress(static_cast<int>(page), std::min(pages, TZYHExtractPageThread::kPageLimit),
                    pages);
}

void SearchSession::pruneRuns()
{
    std::erase_if(m_runs, [](const std::unique_ptr<PowerRun>& run) {
        // A busy run is kept even when it has stopped or ended, so a handler is never destroyed
        // while it runs.
        return (run->run->stopped() || run->run->ended()) && !run->run->busy();
    });
}

} // namespace zorvane::session
