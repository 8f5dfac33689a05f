// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One user's searches, without widgets: starts and stops the workers of the normal
// search, try-your-luck, the powerful search and the address fetch, and turns their
// window messages into typed events. The main window and zorvane-cli both drive their
// searches through it, so that both read the workers' answers the same way.
//
// Events, all emitted on the thread that owns the session (the GUI thread), while the
// worker that sent the message waits:
// - results: found resources, in the order the user sees them (a service reply at once,
//   from its element 1 on; a powerful search one at a time, as each arrives);
// - progress: result page n of a powerful search is being read, of the m it reads (at
//   most ten) and of the site's page count;
// - finished: the search ended; the count of results it gave (0: nothing found);
// - stopped: a running powerful search was stopped (stop(), Esc);
// - failed: the search could not be done, with the kind of failure and a readable text.
// Every search ends with exactly one of finished, stopped and failed. A failure of a
// service search is written to the log under "E1" (the powerful search logs its own).
//
// Address fetches answer with addressFetched, addressMissing (the detail page was read
// and holds no ed2k link) or addressFailed, each naming the request id given to
// fetchAddress; forgetFetches() drops those in flight and says so with fetchesForgotten.
// Destroying the session stops its searches and refuses every later message of its
// workers, which then end quietly.

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/common/Failure.h"
#include "core/platform/Messages.h"
#include "core/session/ResultData.h"

class PowerSearchRun;
struct TSearchObj;

namespace zorvane::session {

/// Which service a search asks: the maker's search service (normal search and
/// try-your-luck) or the resource site (powerful search).
enum class SearchKind
{
    Service,
    Powerful
};

/// One found resource as the result list shows it.
struct FoundResult
{
    TResultPanelData Data;       ///< name, address (service results), size text, detail page
    std::optional<qint64> Bytes; ///< its size in bytes, when the size text states one
};

class SearchSession : public QObject
{
    Q_OBJECT

public:
    explicit SearchSession(QObject* parent = nullptr);
    ~SearchSession() override;

    /// The handle the service search and detail workers report to. A message sent here
    /// by hand (any worker message) is read as a worker's.
    zorvane::platform::WindowHandle handle() const { return m_window.handle(); }

    /// Starts a normal search for the keyword box's text with every blank (U+0020)
    /// removed; other white space stays.
    void startNormal(const QString& keywordBoxText);
    /// Starts try-your-luck: the service search without keywords.
    void startLucky();
    /// Starts a powerful search for the keyword box's text trimmed, sent in code page 936.
    /// It requests as many result pages at a time as setPagesInFlight() said, or else as
    /// the settings file says (PagesInFlightSetting()).
    void startPowerful(const QString& keywordBoxText);
    /// Result pages the powerful searches started from now on request at a time, in place
    /// of the settings file's number.
    void setPagesInFlight(int pages) { m_pagesInFlight = pages; }

    /// Stops every running powerful search after the page in flight; their later
    /// messages are dropped. Emits stopped() and returns true when one was running.
    bool stop();
    /// True while a powerful search of this session runs (not stopped, not ended).
    bool powerSearchRunning() const;

    /// Fetches the address of a powerful result from its detail page; the answer names
    /// `requestId`.
    void fetchAddress(int requestId, const QString& detailUrl);
    /// Drops the fetches in flight: their answers are read and freed, but not passed on.
    /// Emits fetchesForgotten().
    void forgetFetches();

Q_SIGNALS:
    void results(zorvane::session::SearchKind kind,
                 const std::vector<zorvane::session::FoundResult>& found);
    void progress(int page, int pagesToRead, int sitePages);
    void finished(zorvane::session::SearchKind kind, int count);
    void stopped();
    void failed(zorvane::session::SearchKind kind, const TFailure& failure);
    void addressFetched(int requestId, const QString& address);
    void addressMissing(int requestId);
    void addressFailed(int requestId, const TFailure& failure);
    /// forgetFetches() was called: no fetch started before it will be answered.
    void fetchesForgotten();

private:
    struct PowerRun;

    /// Message 2024: the service's reply, or why there is none.
    void ReceiveMessage(zorvane::platform::LParam lParam);
    /// Message 1025 of the run `run`.
    void UMThreadOver(PowerRun& run, zorvane::platform::WParam wParam,
                      zorvane::platform::LParam lParam);
    /// Message 1028: one fetched address.
    void UMGetSingleDetail(zorvane::platform::LParam lParam);
    /// Tells of a failed service search and logs it.
    void serviceFailed(const TFailure& failure);
    /// Message 1029: tells which page is read, of how many.
    void pageProgress(zorvane::platform::WParam page, zorvane::platform::LParam sitePages);
    /// Drops the runs that ended or were stopped, unless one is handling a message.
    void pruneRuns();

    std::vector<std::unique_ptr<PowerRun>> m_runs;
    std::optional<int> m_pagesInFlight;
    /// What powerful-search messages sent to handle() itself have told.
    std::unique_ptr<PowerRun> m_handleRun;
    /// Fetches waiting for their answer: request id by the handle their worker names.
    std::vector<std::pair<zorvane::platform::WindowHandle, int>> m_fetches;
    zorvane::platform::MessageWindow m_window; // last: goes first, before the state above
};

} // namespace zorvane::session
