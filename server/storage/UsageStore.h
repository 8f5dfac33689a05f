// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The usage statistics: how many reports arrived per day, application name and report
// type. One row per (day, name, type), so the table grows by days, not by reports.

#include <cstdint>
#include <string_view>

namespace zorvane::server {

class Connection;

class UsageStore
{
public:
    /// Name and type under which reports of a day beyond its number of pairs are counted.
    static constexpr std::string_view kOther = "(other)";

    explicit UsageStore(Connection& connection);

    /// Counts one report for `day`. When the day already holds `maxPairs` different
    /// (name, type) pairs, a new pair is counted as (kOther, kOther) instead.
    void add(std::int64_t day, std::string_view app, std::string_view type, std::int64_t maxPairs);

private:
    Connection& m_connection;
};

} // namespace zorvane::server
