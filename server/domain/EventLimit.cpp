// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/EventLimit.h"

#include "server/storage/ConnectionPool.h"
#include "server/storage/LimitStore.h"

namespace zorvane::server {

namespace {

// Events of subjects that do not come back are deleted this often.
constexpr std::int64_t kSweepEverySeconds = 600;

} // namespace

EventLimit::EventLimit(ConnectionPool& pool, std::string scope, std::int64_t limit,
                       std::int64_t windowSeconds)
    : m_pool(pool), m_scope(std::move(scope)), m_limit(limit), m_window(windowSeconds)
{}

bool EventLimit::wouldAllow(std::string_view subject, std::int64_t now) const
{
    // A limit of zero or below refuses every event without touching the database.
    if (m_limit <= 0) {
        return false;
    }
    const auto connection = m_pool.acquire();
    // Only events after now - window are counted; the subject is allowed while that count is below
    // the limit.
    return LimitStore(*connection).count({m_scope, subject, m_limit, now - m_window}) < m_limit;
}

bool EventLimit::take(std::string_view subject, std::int64_t now)
{
    if (m_limit <= 0) {
        return false;
    }
    // Sweeping comes before recording but runs at most once per kSweepEverySeconds over all
    // threads.
    sweep(now);
    const auto connection = m_pool.acquire();
    // The outcome is has_value(): an empty result means the limit was reached and nothing was
    // stored.
    return LimitStore(*connection)
        .recordIfUnder({{m_scope, subject, m_limit, now - m_window}}, now)
        .has_value();
}

void EventLimit::sweep(std::int64_t now)
{
    std::int64_t due = m_nextSweep.load();
    // m_nextSweep starts at 0, so the first call sweeps. Of the threads that read the same due
    // time, only one wins the compare-exchange: at now 1000 due becomes 1600, and the others
    // return.
    if (now < due || !m_nextSweep.compare_exchange_strong(due, now + kSweepEverySeconds)) {
        return;
    }
    const auto connection = m_pool.acquire();
    LimitStore(*connection).forgetOlder(m_scope, now - m_window);
}

} // namespace zorvane::server
