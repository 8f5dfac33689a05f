// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/UsageStore.h"

#include "server/storage/Connection.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

UsageStore::UsageStore(Connection& connection) : m_connection(connection)
{}

void UsageStore::add(std::int64_t day, std::string_view app, std::string_view type,
                     std::int64_t maxPairs)
{
    // The bump, the pair count and the insert run in one write transaction, so the count cannot go
    // stale before the insert.
    Transaction transaction(m_connection);
    auto bump = m_connection.prepare("UPDATE usage_daily SET count = count + 1 "
                                     "WHERE day = ?1 AND app_name = ?2 AND report_type = ?3");
    bump.bindAll(day, app, type);
    bump.run();
    // No row was changed: the pair has no row for this day yet.
    if (m_connection.changes() == 0) {
        auto pairs = m_connection.prepare("SELECT count(*) FROM usage_daily WHERE day = ?1");
        pairs.bind(1, day);
        pairs.step();
        // The count includes any (other) row; with maxPairs 2 and a day holding two pairs, a third
        // pair is counted as (other, other).
        const bool full = pairs.columnInt(0) >= maxPairs;
        auto insert = m_connection.prepare(
            "INSERT INTO usage_daily(day, app_name, report_type, count) VALUES (?1, ?2, ?3, 1) "
            "ON CONFLICT(day, app_name, report_type) DO UPDATE SET count = usage_daily.count + 1");
        insert.bindAll(day, full ? kOther : app, full ? kOther : type);
        insert.run();
    }
    transaction.commit();
}

} // namespace zorvane::server
