// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Registration of forum accounts from the web: at most a number of registrations per
// client address and hour, checked before any password is hashed. A taken name is
// refused exactly as a name or password against the rules is, so that registering does
// not tell which names have accounts. Thread-safe.

#include <cstdint>
#include <string_view>

#include "server/domain/EventLimit.h"

namespace zorvane::server {

class ConnectionPool;

class Registration
{
public:
    enum class Outcome
    {
        Created,
        Refused, ///< against the rules, or the name is taken: the same answer
        TooMany, ///< the address has registered its number for the hour
    };

    /// `perHour` registrations per address and hour; 0 closes registration.
    Registration(ConnectionPool& pool, std::int64_t perHour);

    /// False when the address has used up its registrations for now (records nothing).
    bool open(std::string_view address, std::int64_t now) const;

    /// Checks the rules, counts the registration against the address, then creates the
    /// account. Only registrations within the rules are counted (those cost a hashing).
    Outcome submit(std::string_view name, std::string_view password, std::string_view confirmation,
                   std::string_view address, std::int64_t now);

private:
    ConnectionPool& m_pool;
    EventLimit m_limit;
};

} // namespace zorvane::server
