// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/DailyActivity.h"

#include <ctime>
#include <exception>
#include <string_view>

#include "server/domain/DailyBudget.h"
#include "server/storage/ActivityStore.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

// Indexed by the value of Kind, so the order must follow the enum; these names are what the
// database stores.
constexpr std::array<std::string_view, DailyActivity::kKinds> kKindNames = {
    "service-search", "site-search", "detail-page"};

} // namespace

DailyActivity::DailyActivity(ConnectionPool& pool, std::int64_t writeEverySeconds)
    : m_pool(pool), m_writeEvery(writeEverySeconds)
{}

DailyActivity::~DailyActivity()
{
    try {
        write(static_cast<std::int64_t>(std::time(nullptr)));
    } catch (const std::exception&) {
        // The database went away before the server: the last seconds' counts are lost.
    }
}

void DailyActivity::count(Kind kind, std::int64_t now)
{
    // Relaxed is enough: only the total matters, and write takes it with exchange.
    m_pending[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
    std::int64_t due = m_nextWrite.load();
    // Of the requests that find the write due, only the one whose exchange succeeds moves the time
    // on and writes. m_nextWrite starts at 0, so the first count writes at once.
    if (now >= due && m_nextWrite.compare_exchange_strong(due, now + m_writeEvery)) {
        try {
            write(now);
        } catch (const std::exception&) {
            // The counts stay pending for the next write; the request is not theirs to fail.
        }
    }
}

void DailyActivity::write(std::int64_t now)
{
    const std::lock_guard lock(m_writing);
    std::array<std::int64_t, kKinds> taken{};
    bool any = false;
    for (std::size_t i = 0; i < kKinds; ++i) {
        // Taking each count with exchange leaves increments made during the write for the next
        // one.
        taken[i] = m_pending[i].exchange(0);
        any = any || taken[i] != 0;
    }
    if (!any) {
        return;
    }
    try {
        const auto connection = m_pool.acquire();
        Transaction transaction(*connection);
        ActivityStore store(*connection);
        const std::int64_t day = DailyBudget::dayOf(now);
        for (std::size_t i = 0; i < kKinds; ++i) {
            if (taken[i] != 0) {
                store.add(day, kKindNames[i], taken[i]);
            }
        }
        transaction.commit();
    } catch (...) {
        // A failed write adds the taken counts back, so they are not lost, then rethrows.
        for (std::size_t i = 0; i < kKinds; ++i) {
            m_pending[i].fetch_add(taken[i]);
        }
        throw;
    }
}

DailyActivity::Counts DailyActivity::stored(Connection& connection, std::int64_t day)
{
    const ActivityStore store(connection);
    // The order follows kKindNames and the fields of Counts.
    return {store.count(day, kKindNames[0]), store.count(day, kKindNames[1]),
            store.count(day, kKindNames[2])};
}

} // namespace zorvane::server
