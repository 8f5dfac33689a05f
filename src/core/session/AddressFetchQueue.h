// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetches the addresses of many powerful results through a search session, at most
// kParallelFetches at a time, so that the resource site is not asked for a whole page of
// detail pages at once.
//
// A run starts with start() and ends exactly once with ended(): when every fetch it
// started has been answered (stopped = false), or at once on stop() (stopped = true).
// The queue reads the session's addressFetched, addressMissing and addressFailed itself
// and counts only the answers to fetches of its run; the window connects to the same
// signals for its panels and sees every answer, the queue's included. Answers to fetches
// it did not start are none of its business.
//
// - Fetches in flight at stop() are not withdrawn: their answers still reach the window
//   through the session, but no longer count. Until they are answered they still take
//   their places, so a run started right after a stop never exceeds kParallelFetches.
// - forgetFetches() on the session (the list was cleared) ends a run as stopped: the
//   fetches in flight will never be answered.
// - Destroying the session ends a run without a word (its owner is going); destroying the
//   queue leaves the fetches in flight to the session and emits nothing.
//
// Signals are emitted on the thread that owns the queue and the session (the GUI thread),
// while start(), stop(), withdraw() or an answer of the session is being handled; a slot
// may call any of them again, but must not delete the queue (deleteLater() is fine).

#include <deque>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

namespace zorvane::session {

class SearchSession;

/// One address to fetch: the result's id (the fetch's request id) and its detail page.
struct AddressToFetch
{
    int Id = 0;
    QString DetailUrl;
};

class AddressFetchQueue : public QObject
{
    Q_OBJECT

public:
    /// The most fetches of the queue in flight at once.
    static constexpr int kParallelFetches = 2;

    /// Fetches through `session`. Should the session go first, the queue notices: its run
    /// ends without a word and start() takes nothing any more.
    explicit AddressFetchQueue(SearchSession& session, QObject* parent = nullptr);
    ~AddressFetchQueue() override;

    /// Queues `items` in their order and starts fetches up to the limit; ids already
    /// queued or in flight, and repeats within `items`, are left out. Without a run, a new
    /// run begins (emits progress(0, total)); during one, the items join it (emits
    /// progress with the larger total). Returns how many items were queued; with none, a
    /// new run does not begin and nothing is emitted.
    int start(const std::vector<AddressToFetch>& items);
    /// Ends the run at once: nothing queued is started any more; emits ended(..., true).
    /// Returns false (and emits nothing) when no run was going.
    bool stop();
    /// Takes `id` out of the run while it waits (the window fetches it itself, or its
    /// result went): it no longer counts. Returns false when it is not waiting (in flight,
    /// done or unknown). The run ends (emits ended) when nothing is left of it.
    bool withdraw(int id);

    /// True from a run's start to its end.
    bool running() const { return m_running; }
    /// Of the current or last run: answers counted, and all it holds (answered, in flight
    /// and waiting).
    int done() const { return m_fetched + m_notFetched; }
    int total() const { return m_total; }

Q_SIGNALS:
    /// The fetch of `id` was started: the window shows its panel as fetching.
    void fetchStarted(int id);
    /// `done` of `total` fetches of the run were answered.
    void progress(int done, int total);
    /// The run ended: `fetched` addresses arrived, `missingOrFailed` fetches gave none
    /// (the detail page held no link, or could not be read); `stopped` when it ended by
    /// stop() or forgotten fetches, with the rest never fetched.
    void ended(int fetched, int missingOrFailed, bool stopped);

private:
    /// A fetch the queue started that has not been answered yet.
    struct Flight
    {
        int Id = 0;
        bool OfThisRun = true; ///< false once its run was stopped: answers free the place only
    };

    /// An answer of the session naming `id`: counted when it is of this run.
    void answered(int id, bool fetched);
    /// Starts queued fetches while places are free.
    void startMore();
    /// Ends the run when nothing of it is waiting or in flight.
    void endIfDone();
    /// Ends the run now.
    void end(bool stopped);
    /// The session dropped its fetches in flight.
    void forgotten();
    /// The session is going.
    void sessionGone();

    bool isQueued(int id) const;
    bool isInFlight(int id) const;
    int flightsOfThisRun() const;

    QPointer<SearchSession> m_session;
    std::deque<AddressToFetch> m_waiting;
    std::vector<Flight> m_inFlight;
    bool m_running = false;
    int m_total = 0;
    int m_fetched = 0;
    int m_notFetched = 0;
};

} // namespace zorvane::session
