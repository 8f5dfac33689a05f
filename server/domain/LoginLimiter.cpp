#include "server/domain/LoginLimiter.h"

#include "server/domain/Utf8.h"

namespace zorvane::server {

namespace {

constexpr std::size_t kSweepAbove = 10000;

std::string userKey(std::string_view user)
{
    return "u:" + utf8::asciiLower(user);
}

std::string addressKey(std::string_view address)
{
    return "a:" + std::string(address);
}

} // namespace

LoginLimiter::LoginLimiter(int maxFailures, Clock::duration window)
    : m_maxFailures(maxFailures), m_window(window)
{}

bool LoginLimiter::allowed(std::string_view user, std::string_view address, Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    return !exhausted(userKey(user), now) && !exhausted(addressKey(address), now);
}

void LoginLimiter::recordFailure(std::string_view user, std::string_view address,
                                 Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    if (m_failures.size() > kSweepAbove) {
        forgetOld(now);
    }
    m_failures[userKey(user)].push_back(now);
    m_failures[addressKey(address)].push_back(now);
}

bool LoginLimiter::exhausted(const std::string& key, Clock::time_point now)
{
    const auto found = m_failures.find(key);
    if (found == m_failures.end()) {
        return false;
    }
    auto& times = found->second;
    while (!times.empty() && now - times.front() >= m_window) {
        times.pop_front();
    }
    if (times.empty()) {
        m_failures.erase(found);
        return false;
    }
    return static_cast<int>(times.size()) >= m_maxFailures;
}

void LoginLimiter::forgetOld(Clock::time_point now)
{
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (it->second.empty() || now - it->second.back() >= m_window) {
            it = m_failures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zorvane::server
