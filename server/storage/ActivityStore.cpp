// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/ActivityStore.h"

#include "server/storage/Connection.h"

namespace zorvane::server {

ActivityStore::ActivityStore(Connection& connection) : m_connection(connection)
{}

void ActivityStore::add(std::int64_t day, std::string_view kind, std::int64_t count)
{
    // The upsert adds to the existing row instead of replacing it: with 5 stored, an add of 3
    // leaves 8, and servers on one database all add to the same row.
    auto statement = m_connection.prepare(
        "INSERT INTO daily_activity(day, kind, count) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(day, kind) DO UPDATE SET count = daily_activity.count + excluded.count");
    statement.bindAll(day, kind, count);
    statement.run();
}

std::int64_t ActivityStore::count(std::int64_t day, std::string_view kind) const
{
    auto statement =
        m_connection.prepare("SELECT count FROM daily_activity WHERE day = ?1 AND kind = ?2");
    statement.bindAll(day, kind);
    // No row for the day and kind reads as 0.
    return statement.step() ? statement.columnInt(0) : 0;
}

} // namespace zorvane::server
