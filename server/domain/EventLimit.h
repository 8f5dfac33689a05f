// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// At most a number of events per subject within a sliding window (registrations per
// address and hour, usage reports per address and minute), counted in the database so
// that every server process on it shares the count. Thread-safe.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::server {

class ConnectionPool;

class EventLimit
{
public:
    /// `scope` names the limit in the database; `limit` 0 allows nothing.
    EventLimit(ConnectionPool& pool, std::string scope, std::int64_t limit,
               std::int64_t windowSeconds);

    /// True when `subject` may have one more event at `now` (records nothing).
    bool wouldAllow(std::string_view subject, std::int64_t now) const;

    /// Records one event of `subject` at `now`; false, recording nothing, when the
    /// subject has had its number of events within the window.
    bool take(std::string_view subject, std::int64_t now);

private:
    void sweep(std::int64_t now);

    ConnectionPool& m_pool;
    const std::string m_scope;
    const std::int64_t m_limit;
    const std::int64_t m_window;
    std::atomic<std::int64_t> m_nextSweep{0};
};

} // namespace zorvane::server
