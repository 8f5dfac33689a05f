// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A per-address rate of requests kept in memory (the site's result pages): each address
// (an IPv6 one by its /64, see ClientAddress.h) may send `perMinute` requests in a burst,
// and earns them back at `perMinute` a minute. Unlike the daily budgets it is counted by
// each server process alone: it guards the process's own time, and a request refused
// costs no database work. At most a fixed number of addresses are remembered; beyond it
// the fullest (least recently refilled) are forgotten first, which can only let an
// address through early, never hold one back. Thread-safe.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvane::server {

class RequestRate
{
public:
    /// `perMinute` 0 refuses every request. `maxAddresses` bounds the memory.
    explicit RequestRate(std::int64_t perMinute, std::size_t maxAddresses = 100'000);

    /// Takes one request of `address` at `nowSeconds` (any steady clock in seconds);
    /// false, taking nothing, when the address has none left.
    bool take(std::string_view address, double nowSeconds);

    /// Seconds until `address` may send its next request (0 when it may now).
    double waitSeconds(std::string_view address, double nowSeconds);

private:
    struct Bucket
    {
        double tokens = 0;
        double at = 0; ///< when tokens was last brought up to date
        std::list<std::string>::iterator age;
    };

    /// The address's bucket brought up to `now`; the caller holds m_mutex.
    Bucket& bucketOf(const std::string& subject, double now);

    const double m_capacity;
    const double m_perSecond;
    const std::size_t m_maxAddresses;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
    std::list<std::string> m_byUse; ///< subjects, most recently used first
};

} // namespace zorvane::server
