// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/AddressFetchQueue.h"

#include <algorithm>

#include "core/session/SearchSession.h"

namespace zorvane::session {

// Each connection uses the queue as context, so it goes when the queue is destroyed; an
// addressFetched answer counts as fetched, while addressMissing and addressFailed both count as
// not fetched.
AddressFetchQueue::AddressFetchQueue(SearchSession& session, QObject* parent)
    : QObject(parent), m_session(&session)
{
    connect(&session, &SearchSession::addressFetched, this,
            [this](int id, const QString&) { answered(id, true); });
    connect(&session, &SearchSession::addressMissing, this,
            [this](int id) { answered(id, false); });
    connect(&session, &SearchSession::addressFailed, this,
            [this](int id, const TFailure&) { answered(id, false); });
    connect(&session, &SearchSession::fetchesForgotten, this, [this] { forgotten(); });
    connect(&session, &QObject::destroyed, this, [this] { sessionGone(); });
}

// Nothing is cancelled here: fetches in flight are answered through the session with no queue left
// to count them.
AddressFetchQueue::~AddressFetchQueue() = default; // fetches in flight stay the session's

int AddressFetchQueue::start(const std::vector<AddressToFetch>& items)
{
    // The QPointer is null once the session is destroyed, so no run can begin.
    if (!m_session) {
        return 0;
    }
    std::vector<AddressToFetch> added;
    for (const AddressToFetch& item : items) {
        // Repeats are left out within `items` and against the waiting and in-flight lists,
        // stopped-run flights included, e.g. ids {3, 3, 5} with 5 in flight queue only 3 and
        // return 1.
        const bool repeated = std::any_of(added.begin(), added.end(),
                                          [&item](const auto& a) { return a.Id == item.Id; });
        if (!repeated && !isQueued(item.Id) && !isInFlight(item.Id)) {
            added.push_back(item);
        }
    }
    if (added.empty()) {
        return 0;
    }
    const int count = static_cast<int>(added.size());
    // Counters reset only when a new run begins; items added during a run raise its total.
    if (!m_running) {
        m_running = true;
        m_total = 0;
        m_fetched = 0;
        m_notFetched = 0;
    }
    m_total += count;
    m_waiting.insert(m_waiting.end(), added.begin(), added.end());
    // Emitted before startMore, so a new run reports (0, total) before its first fetchStarted.
    Q_EMIT progress(done(), m_total);
    startMore();
    return count;
}

bool AddressFetchQueue::stop()
{
    if (!m_running) {
        return false;
    }
    end(true);
    return true;
}

bool AddressFetchQueue::withdraw(int id)
{
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [id](const AddressToFetch& item) { return item.Id == id; });
    // Only waiting items can be withdrawn; one already in flight stays part of the run.
    if (!m_running || waiting == m_waiting.end()) {
        return false;
    }
    m_waiting.erase(waiting);
    // The total shrinks with the item, so done never exceeds total.
    --m_total;
    Q_EMIT progress(done(), m_total);
    // Withdrawing the last waiting item while none of the run is in flight ends it as not stopped.
    endIfDone();
    return true;
}

void AddressFetchQueue::answered(int id, bool fetched)
{
    const auto flight = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                     [id](const Flight& f) { return f.Id == id; });
    if (flight == m_inFlight.end()) {
        return; // started elsewhere
    }
    // Read before erase(), which invalidates the iterator; answers to flights of a stopped run
    // only free their place.
    const bool counts = flight->OfThisRun && m_running;
    m_inFlight.erase(flight);
    if (counts) {
        ++(fetched ? m_fetched : m_notFetched);
        Q_EMIT progress(done(), m_total);
    }
    // A freed place is filled before endIfDone, so the run ends only when nothing waits either.
    startMore();
    endIfDone();
}

void AddressFetchQueue::startMore()
{
    // Checked again after every signal: a slot may have stopped the run or taken places.
    while (m_running && m_session && !m_waiting.empty() &&
           m_inFlight.size() < static_cast<std::size_t>(kParallelFetches)) {
        // Copied, since pop_front destroys the front element.
        const AddressToFetch item = m_waiting.front();
        m_waiting.pop_front();
        // Recorded before fetchAddress, so an answer emitted during that call is found by
        // answered().
        m_inFlight.push_back(Flight{item.Id, true});
        m_session->fetchAddress(item.Id, item.DetailUrl);
        Q_EMIT fetchStarted(item.Id);
    }
}

void AddressFetchQueue::endIfDone()
{
    // Flights left from a stopped run do not keep the current run going.
    if (m_running && m_waiting.empty() && flightsOfThisRun() == 0) {
        end(false);
    }
}

void AddressFetchQueue::end(bool stopped)
{
    // Cleared before ended is emitted, so a slot that calls start() begins a fresh run.
    m_running = false;
    m_waiting.clear();
    for (Flight& flight : m_inFlight) {
        flight.OfThisRun = false; // still takes its place until answered
    }
    Q_EMIT ended(m_fetched, m_notFetched, stopped);
}

void AddressFetchQueue::forgotten()
{
    // Clears every flight, stopped-run ones included, which frees all places.
    m_inFlight.clear(); // never answered now
    // Without a run nothing is emitted.
    if (m_running) {
        end(true);
    }
}

void AddressFetchQueue::sessionGone()
{
    // Ends the run without emitting ended; the counts of the run are kept.
    m_running = false;
    m_waiting.clear();
    m_inFlight.clear();
}

bool AddressFetchQueue::isQueued(int id) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [id](const AddressToFetch& item) { return item.Id == id; });
}

bool AddressFetchQueue::isInFlight(int id) const
{
    return std::any_of(m_inFlight.begin(), m_inFlight.end(),
                       [id](const Flight& flight) { return flight.Id == id; });
}

int AddressFetchQueue::flightsOfThisRun() const
{
    return static_cast<int>(std::count_if(m_inFlight.begin(), m_inFlight.end(),
                                          [](const Flight& flight) { return flight.OfThisRun; }));
}

} // namespace zorvane::session
