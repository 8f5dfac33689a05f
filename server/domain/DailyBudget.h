#pragma once

// A per-address daily allowance (detail pages of the resource site, results of the
// search service): each address may take a number of units per day (UTC); the counts
// start again when the day changes. Kept in the database, so that every server process
// on it shares them. Thread-safe.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::server {

class ConnectionPool;

class DailyBudget
{
public:
    /// `scope` names the allowance in the database.
    DailyBudget(ConnectionPool& pool, std::string scope, std::int64_t perDay);

    /// Takes one unit for `address` on `day` (any number that names the day); false,
    /// taking nothing, when the address has used up the day's allowance.
    bool take(std::string_view address, std::int64_t day);

    /// Takes up to `wanted` units; returns how many were granted.
    std::int64_t takeUpTo(std::string_view address, std::int64_t day, std::int64_t wanted);

    /// Units the address may still take on `day` (takes nothing).
    std::int64_t remaining(std::string_view address, std::int64_t day);

    /// The day number of a time: days since the epoch in UTC.
    static std::int64_t dayOf(std::int64_t unixSeconds) { return unixSeconds / 86400; }

private:
    void forgetEarlierDays(std::int64_t day);

    ConnectionPool& m_pool;
    const std::string m_scope;
    const std::int64_t m_perDay;
    std::atomic<std::int64_t> m_sweptDay{-1};
};

} // namespace zorvane::server
