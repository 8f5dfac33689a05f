#include "server/storage/Schema.h"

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
CREATE TABLE IF NOT EXISTS usage_report(
    id INTEGER PRIMARY KEY,
    reported_at INTEGER NOT NULL,
    address TEXT NOT NULL,
    app_name TEXT NOT NULL,
    report_type TEXT NOT NULL
);
PRAGMA user_version = 1;
)sql";

} // namespace

void ensureSchema(SqliteConnection& connection)
{
    SqliteTransaction transaction(connection);
    connection.exec(kSchema);
    transaction.commit();
}

} // namespace zorvane::server
