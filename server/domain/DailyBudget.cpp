#include "server/domain/DailyBudget.h"

namespace zorvane::server {

DailyBudget::DailyBudget(std::int64_t perDay) : m_perDay(perDay)
{}

bool DailyBudget::take(std::string_view address, std::int64_t day)
{
    const std::lock_guard lock(m_mutex);
    if (day != m_day) {
        m_used.clear();
        m_day = day;
    }
    auto& used = m_used[std::string(address)];
    if (used >= m_perDay) {
        return false;
    }
    ++used;
    return true;
}

} // namespace zorvane::server
