#include "server/domain/DailyBudget.h"

#include "server/domain/ClientAddress.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/LimitStore.h"

namespace zorvane::server {

DailyBudget::DailyBudget(ConnectionPool& pool, std::string scope, std::int64_t perDay)
    : m_pool(pool), m_scope(std::move(scope)), m_perDay(perDay)
{}

bool DailyBudget::take(std::string_view address, std::int64_t day)
{
    return takeUpTo(address, day, 1) == 1;
}

std::int64_t DailyBudget::takeUpTo(std::string_view address, std::int64_t day, std::int64_t wanted)
{
    if (wanted <= 0 || m_perDay <= 0) {
        return 0;
    }
    forgetEarlierDays(day);
    const auto connection = m_pool.acquire();
    return LimitStore(*connection)
        .takeAllowance(m_scope, limitSubject(address), day, wanted, m_perDay);
}

std::int64_t DailyBudget::remaining(std::string_view address, std::int64_t day)
{
    const auto connection = m_pool.acquire();
    const std::int64_t used = LimitStore(*connection).used(m_scope, limitSubject(address), day);
    return used < m_perDay ? m_perDay - used : 0;
}

void DailyBudget::forgetEarlierDays(std::int64_t day)
{
    std::int64_t swept = m_sweptDay.load();
    if (day <= swept || !m_sweptDay.compare_exchange_strong(swept, day)) {
        return;
    }
    const auto connection = m_pool.acquire();
    LimitStore(*connection).forgetAllowancesBefore(m_scope, day);
}

} // namespace zorvane::server
