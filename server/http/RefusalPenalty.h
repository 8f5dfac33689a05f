#pragma once

// Client addresses whose requests keep being refused (bodies or heads over the limits, no
// length, compressed bodies, connections left unfinished): once an address has had more
// refusals in a minute than allowed, its new connections are closed on arrival until that
// minute has passed, so that a flood costs the server an accept and a close, not a read.
// Thread-safe; holds at most a bounded number of addresses.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zorvane::server {

class RefusalPenalty
{
public:
    using Clock = std::chrono::steady_clock;

    /// `perMinute` refusals per address are free; 0 disables the penalty.
    explicit RefusalPenalty(unsigned perMinute);

    void recordRefusal(const std::string& address, Clock::time_point now);

    /// True while connections from `address` are to be closed on arrival.
    bool barred(const std::string& address, Clock::time_point now);

private:
    struct Entry
    {
        Clock::time_point windowStart;
        unsigned refusals = 0;
        Clock::time_point barredUntil;
    };

    void forgetOld(Clock::time_point now);

    unsigned m_perMinute;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace zorvane::server
