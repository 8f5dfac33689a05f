// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/UsageStatistics.h"

#include "server/domain/ClientAddress.h"
#include "server/domain/DailyBudget.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/UsageStore.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kMinute = 60;

} // namespace

// Reports are limited through an EventLimit named "report-address", with a window of kMinute (60)
// seconds.
UsageStatistics::UsageStatistics(ConnectionPool& pool, std::int64_t perMinute,
                                 std::int64_t pairsPerDay)
    : m_pool(pool), m_limit(pool, "report-address", perMinute, kMinute), m_pairsPerDay(pairsPerDay)
{}

bool UsageStatistics::record(std::string_view app, std::string_view type, std::string_view address,
                             std::int64_t now)
{
    // A report over the limit stops here, before a pooled connection is taken.
    if (!m_limit.take(limitSubject(address), now)) {
        return false;
    }
    const auto connection = m_pool.acquire();
    // The report is counted under the day that DailyBudget::dayOf gives for `now`; m_pairsPerDay
    // is passed along for the store to bound the day's distinct pairs.
    UsageStore(*connection).add(DailyBudget::dayOf(now), app, type, m_pairsPerDay);
    return true;
}

} // namespace zorvane::server
