/*
 * Creates the SQLite layout in one transaction: resources with a trigram full-text index that
 * triggers keep in step, accounts, daily usage counts, limit events with their indexes, and daily
 * allowances. Every statement uses IF NOT EXISTS, so a second run only adds what is missing and
 * keeps existing rows. An older database that still has the per-report usage table has it folded
 * into the daily counts and dropped in the same transaction. The layout is stamped with
 * user_version 1.
 */
#include "server/storage/Schema.h"

#include <string_view>

#include "server/storage/SqliteConnection.h"
#include "server/storage/SqliteTransaction.h"

namespace zorvane::server {

namespace {

// The full-text index keeps no copy of the names (external content); the triggers keep
// it in step with the resource table.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS resource(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    size INTEGER NOT NULL CHECK(size > 0),
    hash TEXT NOT NULL CHECK(length(hash) = 32),
    added_at INTEGER NOT NULL,
    UNIQUE(hash, size)
);
CREATE VIRTUAL TABLE IF NOT EXISTS resource_fts USING fts5(
    name, content='resource', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS resource_fts_insert AFTER INSERT ON resource BEGIN
    INSERT INTO resource_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TRIGGER IF NOT EXISTS resource_fts_delete AFTER DELETE ON resource BEGIN
    INSERT INTO resource_fts(resource_fts, rowid, name) VALUES ('delete', old.id, old.name);
END;
CREATE TRIGGER IF NOT EXISTS resource_fts_update AFTER UPDATE OF name ON resource BEGIN
    INSERT INTO resource_fts(resource_fts, rowid, name) VALUES ('delete', old.id, old.name);
    INSERT INTO resource_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TABLE IF NOT EXISTS account(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS usage_daily(
    day INTEGER NOT NULL,
    app_name TEXT NOT NULL,
    report_type TEXT NOT NULL,
    count INTEGER NOT NULL CHECK(count > 0),
    PRIMARY KEY(day, app_name, report_type)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS limit_event(
    id INTEGER PRIMARY KEY,
    scope TEXT NOT NULL,
    subject TEXT NOT NULL,
    at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS limit_event_subject ON limit_event(scope, subject, at);
CREATE INDEX IF NOT EXISTS limit_event_age ON limit_event(scope, at);
CREATE TABLE IF NOT EXISTS daily_allowance(
    scope TEXT NOT NULL,
    subject TEXT NOT NULL,
    day INTEGER NOT NULL,
    used INTEGER NOT NULL CHECK(used >= 0),
    PRIMARY KEY(scope, subject, day)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// Usage reports were once kept one row per report (with the sender's address); they are
// folded into the daily counts and the old table goes.
constexpr const char* kFoldUsageReports = R"sql(
INSERT INTO usage_daily(day, app_name, report_type, count)
    SELECT reported_at / 86400, app_name, report_type, count(*) FROM usage_report
    WHERE true GROUP BY 1, 2, 3 ORDER BY 1, 2, 3
    ON CONFLICT(day, app_name, report_type) DO UPDATE SET count = count + excluded.count;
DROP TABLE usage_report;
)sql";

// Asks sqlite_schema for a table of this exact name; step is true only when a row comes back, so
// an index or view of that name does not count.
bool hasTable(SqliteConnection& connection, std::string_view name)
{
    auto statement =
        connection.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    statement.bind(1, name);
    return statement.step();
}

} // namespace

void ensureSchema(SqliteConnection& connection)
{
    // The fold and the drop of the old table commit only together with the schema; if anything
    // throws first, the commit is never reached.
    SqliteTransaction transaction(connection);
    connection.exec(kSchema);
    // The check has to follow kSchema, because the fold inserts into usage_daily, which kSchema
    // creates.
    if (hasTable(connection, "usage_report")) {
        // Counts on the same day, app and type are added up: with 3 already kept and two old
        // reports, the row ends at 5. A reported_at of 172801 lands in day 2 by integer division.
        // The WHERE true keeps SQLite from parsing the ON CONFLICT as a join's ON.
        connection.exec(kFoldUsageReports);
    }
    transaction.commit();
}

} // namespace zorvane::server
