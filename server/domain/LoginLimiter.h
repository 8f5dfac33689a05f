#pragma once

// Limits failed logins: at most a number of failures within a sliding window, counted
// per user name (without regard to ASCII case) and per client address. Thread-safe.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvane::server {

class LoginLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginLimiter(int maxFailures = 10, Clock::duration window = std::chrono::minutes(1));

    /// False while the user or the address has used up its failures in the window.
    bool allowed(std::string_view user, std::string_view address, Clock::time_point now);

    void recordFailure(std::string_view user, std::string_view address, Clock::time_point now);

private:
    bool exhausted(const std::string& key, Clock::time_point now);
    void forgetOld(Clock::time_point now);

    const int m_maxFailures;
    const Clock::duration m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_failures;
};

} // namespace zorvane::server
