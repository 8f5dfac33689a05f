#pragma once

// A per-address daily allowance (the detail pages of the resource site): each address
// may take a number of units per day; the counts start again when the day changes.
// Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvane::server {

class DailyBudget
{
public:
    explicit DailyBudget(std::int64_t perDay);

    /// Takes one unit for `address` on `day` (any number that names the day); false,
    /// taking nothing, when the address has used up the day's allowance.
    bool take(std::string_view address, std::int64_t day);

    /// The day number of a time: days since the epoch in UTC.
    static std::int64_t dayOf(std::int64_t unixSeconds) { return unixSeconds / 86400; }

private:
    const std::int64_t m_perDay;
    std::mutex m_mutex;
    std::int64_t m_day = -1;
    std::unordered_map<std::string, std::int64_t> m_used;
};

} // namespace zorvane::server
