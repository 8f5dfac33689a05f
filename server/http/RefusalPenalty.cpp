#include "server/http/RefusalPenalty.h"

namespace zorvane::server {

namespace {

constexpr auto kWindow = std::chrono::minutes(1);
/// Beyond this many addresses, those quiet for a window are forgotten.
constexpr std::size_t kMaxAddresses = 100000;

} // namespace

RefusalPenalty::RefusalPenalty(unsigned perMinute) : m_perMinute(perMinute)
{}

void RefusalPenalty::recordRefusal(const std::string& address, Clock::time_point now)
{
    if (m_perMinute == 0) {
        return;
    }
    std::lock_guard guard(m_mutex);
    if (m_entries.size() >= kMaxAddresses) {
        forgetOld(now);
    }
    Entry& entry = m_entries[address];
    if (now - entry.windowStart >= kWindow) {
        entry.windowStart = now;
        entry.refusals = 0;
    }
    if (++entry.refusals > m_perMinute) {
        entry.barredUntil = entry.windowStart + kWindow;
    }
}

bool RefusalPenalty::barred(const std::string& address, Clock::time_point now)
{
    if (m_perMinute == 0) {
        return false;
    }
    std::lock_guard guard(m_mutex);
    const auto found = m_entries.find(address);
    return found != m_entries.end() && now < found->second.barredUntil;
}

void RefusalPenalty::forgetOld(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool quiet = now - it->second.windowStart >= kWindow && now >= it->second.barredUntil;
        it = quiet ? m_entries.erase(it) : std::next(it);
    }
    if (m_entries.size() >= kMaxAddresses) {
        m_entries.clear(); // a flood from more addresses than that: start afresh
    }
}

} // namespace zorvane::server
