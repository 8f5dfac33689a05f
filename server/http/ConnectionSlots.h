// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The connection places of one listener and who holds them. A client counts by its limit
// subject (an IPv4 address, an IPv6 /64: see ClientAddress.h), so that many addresses of
// one network hold no more than one address would.
//
// A new connection is refused when its subject holds its share already. Places are kept
// for newcomers: once few are left (an eighth of the table), the subjects holding most get
// no more; and when none is left, a newcomer that holds fewer connections than the
// heaviest subject takes the place of that subject's oldest connection still waiting for
// (part of) a request, which is closed. A connection whose request has not arrived in full within
// the deadline is closed as well (closeOverdue), however steadily it trickles.
//
// Connections are closed by shutting their socket down; the listener's library then sees
// the end of the connection and releases it as usual. Thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zorvane::server {

class ConnectionSlots
{
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;
    /// Closes a connection given its socket; by default shutdown(2) both ways.
    using Closer = std::function<void(int socket)>;

    ConnectionSlots(unsigned total, unsigned perSubject, Closer closer = {});

    /// Takes a place for a connection of `subject` arriving, closing another when the
    /// table is full and the newcomer may take its place; false when it is refused.
    /// `exempt` subjects (trusted proxies) are not held to the share per subject.
    bool arrive(const std::string& subject, bool exempt = false);

    /// Registers the connection that took a place of `subject` in arrive(): its socket, and
    /// that it now waits for a request.
    Id attach(const std::string& subject, int socket, Clock::time_point now);

    /// The connection waits for (the rest of) a request from `now` on.
    void waiting(Id id, Clock::time_point now);
    /// Its request has arrived in full: it is served, not waiting.
    void busy(Id id);

    /// Gives the place back (the connection has closed).
    void release(Id id);

    /// Closes the connections that have waited for their request longer than `deadline`;
    /// the number closed.
    int closeOverdue(Clock::time_point now, std::chrono::milliseconds deadline);

    /// Places taken (connections closing included).
    unsigned taken() const;

private:
    struct Entry
    {
        std::string subject;
        int socket = -1;
        std::optional<Clock::time_point> waitingSince; ///< none while the request is served
        bool closing = false;
    };

    /// The oldest waiting connection of the subject holding most connections, if it holds
    /// more than `held`.
    std::optional<Id> victimFor(unsigned held) const;
    /// The most places one subject holds.
    unsigned heaviest() const;
    void close(Entry& entry);
    /// Counts a place of `subject` as given back.
    void forget(const std::string& subject);

    const unsigned m_total;
    const unsigned m_perSubject;
    const unsigned m_kept; ///< places kept for subjects that hold none
    Closer m_closer;
    mutable std::mutex m_lock;
    std::map<std::string, unsigned> m_held; ///< per subject, places taken
    std::map<Id, Entry> m_entries;
    unsigned m_taken = 0;
    unsigned m_closing = 0;
    Id m_next = 1;
};

} // namespace zorvane::server
