// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/DailyBudget.h"

#include <algorithm>

#include "server/domain/ClientAddress.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/LimitStore.h"

namespace zorvane::server {

namespace {

// A portion is perDay / 20, at least 1: perDay 1000 gives 50, perDay 10 gives 1.
constexpr std::int64_t kPortionsPerDay = 20;
// Beyond this many addresses in memory the portions are dropped (the addresses lose
// them for the day) rather than let the table grow without end.
constexpr std::size_t kMaxPortions = 100'000;

} // namespace

DailyBudget::DailyBudget(ConnectionPool& pool, std::string scope, std::int64_t perDay)
    : m_pool(pool), m_scope(std::move(scope)), m_perDay(perDay),
      m_portion(std::max<std::int64_t>(1, perDay / kPortionsPerDay))
{}

DailyBudget::~DailyBudget()
{
    try {
        const auto connection = m_pool.acquire();
        LimitStore store(*connection);
        for (const auto& [subject, portion] : m_portions) {
            store.returnAllowance(m_scope, subject, portion.day, portion.units);
        }
    } catch (...) {
        // The units stay taken for the day: the limit holds.
    }
}

bool DailyBudget::take(std::string_view address, std::int64_t day)
{
    return takeUpTo(address, day, 1) == 1;
}

std::int64_t DailyBudget::takeUpTo(std::string_view address, std::int64_t day, std::int64_t wanted)
{
    // Grants nothing without touching the database when nothing is wanted or no allowance exists.
    if (wanted <= 0 || m_perDay <= 0) {
        return 0;
    }
    const std::string subject = limitSubject(address);
    {
        const std::lock_guard lock(m_mutex);
        Portion& portion = portionOf(subject, day);
        // The common path: served from memory under the lock, with no database work.
        if (portion.units >= wanted) {
            portion.units -= wanted;
            return wanted;
        }
    }
    forgetEarlierDays(day);
    std::int64_t fetched = 0;
    {
        const auto connection = m_pool.acquire();
        fetched = LimitStore(*connection)
                      .takeAllowance(m_scope, subject, day, std::max(wanted, m_portion), m_perDay);
    }
    const std::lock_guard lock(m_mutex);
    // Looked up again, since the map may have changed meanwhile. With 1 unit left, wanted 3 and 50
    // fetched, 51 are held, 3 granted and 48 remain; with nothing fetched the 1 left is granted.
    Portion& portion = portionOf(subject, day);
    portion.units += fetched;
    const std::int64_t granted = std::min(wanted, portion.units);
    portion.units -= granted;
    return granted;
}

void DailyBudget::giveBack(std::string_view address, std::int64_t day, std::int64_t units)
{
    if (units <= 0) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    // Units go back only into a portion of the same day still in memory; otherwise they stay
    // taken.
    const auto found = m_portions.find(limitSubject(address));
    if (found != m_portions.end() && found->second.day == day) {
        found->second.units += units;
    }
}

DailyBudget::Portion& DailyBudget::portionOf(const std::string& subject, std::int64_t day)
{
    // Clearing drops every portion's units without returning them to the database.
    if (m_portions.size() >= kMaxPortions && m_portions.find(subject) == m_portions.end()) {
        m_portions.clear();
    }
    Portion& portion = m_portions[subject];
    if (portion.day != day) {
        // A portion of another day is of no use: that day's count is closed.
        portion = Portion{day, 0};
    }
    return portion;
}

void DailyBudget::forgetEarlierDays(std::int64_t day)
{
    {
        const std::lock_guard lock(m_mutex);
        // One sweep per new day in each process; the day is marked before the database call, so
        // concurrent callers do not repeat it.
        if (day <= m_sweptDay) {
            return;
        }
        m_sweptDay = day;
    }
    const auto connection = m_pool.acquire();
    LimitStore(*connection).forgetAllowancesBefore(m_scope, day);
}

} // namespace zorvane::server
