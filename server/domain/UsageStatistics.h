// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The statistics service's bookkeeping: reports are counted per day, application name
// and report type. An address is counted for at most a number of reports a minute; the
// rest are answered as usual but not counted. A day holds at most a number of different
// (name, type) pairs; further pairs are counted together. Thread-safe.

#include <cstdint>
#include <string_view>

#include "server/domain/EventLimit.h"

namespace zorvane::server {

class ConnectionPool;

class UsageStatistics
{
public:
    UsageStatistics(ConnectionPool& pool, std::int64_t perMinute, std::int64_t pairsPerDay);

    /// Counts one report from `address` at `now` (unix seconds); false when the
    /// address is over its limit and the report was not counted.
    bool record(std::string_view app, std::string_view type, std::string_view address,
                std::int64_t now);

private:
    ConnectionPool& m_pool;
    EventLimit m_limit;
    const std::int64_t m_pairsPerDay;
};

} // namespace zorvane::server
