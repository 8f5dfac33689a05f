// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How much the server did per day: searches answered, detail pages served. One row per
// (day, kind), which servers on the same database add to.

#include <cstdint>
#include <string_view>

namespace zorvane::server {

class Connection;

class ActivityStore
{
public:
    explicit ActivityStore(Connection& connection);

    /// Adds `count` to the day's count of `kind`.
    void add(std::int64_t day, std::string_view kind, std::int64_t count);

    /// The day's count of `kind` (0 when nothing was counted).
    std::int64_t count(std::int64_t day, std::string_view kind) const;

private:
    Connection& m_connection;
};

} // namespace zorvane::server
