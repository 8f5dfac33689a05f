// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A per-address daily allowance (detail pages of the resource site, results of the
// search service): each address may take a number of units per day (UTC); the counts
// start again when the day changes. The counts are kept in the database, so that every
// server process on it shares them; a process takes an address's allowance from the
// database in portions (a twentieth of the day's allowance, or what a request wants)
// and hands it out from memory, so that most requests cost no write. Portions not used
// go back to the database when the object goes; a process that dies keeps them, which
// errs on the side of the limit. Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvane::server {

class ConnectionPool;

class DailyBudget
{
public:
    /// `scope` names the allowance in the database.
    DailyBudget(ConnectionPool& pool, std::string scope, std::int64_t perDay);
    /// Gives the unused portions back to the database.
    ~DailyBudget();
    DailyBudget(const DailyBudget&) = delete;
    DailyBudget& operator=(const DailyBudget&) = delete;

    /// Takes one unit for `address` on `day` (any number that names the day); false,
    /// taking nothing, when the address has used up the day's allowance.
    bool take(std::string_view address, std::int64_t day);

    /// Takes up to `wanted` units; returns how many were granted.
    std::int64_t takeUpTo(std::string_view address, std::int64_t day, std::int64_t wanted);

    /// Gives back units taken on `day` but not used (fewer results than asked for).
    void giveBack(std::string_view address, std::int64_t day, std::int64_t units);

    /// The day number of a time: days since the epoch in UTC.
    static std::int64_t dayOf(std::int64_t unixSeconds) { return unixSeconds / 86400; }

private:
    /// Units of one address taken from the database and not handed out yet.
    struct Portion
    {
        std::int64_t day = -1;
        std::int64_t units = 0;
    };

    /// The address's portion for `day`; the caller holds m_mutex.
    Portion& portionOf(const std::string& subject, std::int64_t day);
    void forgetEarlierDays(std::int64_t day);

    ConnectionPool& m_pool;
    const std::string m_scope;
    const std::int64_t m_perDay;
    const std::int64_t m_portion;
    std::mutex m_mutex;
    std::unordered_map<std::string, Portion> m_portions;
    std::int64_t m_sweptDay = -1;
};

} // namespace zorvane::server
