#include "server/storage/Schema.h"

#include <string>
#include <string_view>

#include "server/storage/SqliteConnection.h"
#include "server/storage/SqliteTransaction.h"

namespace zorvane::server {

namespace {

// Resources carry the words of their search key (NULL until keyed); the search index
// holds only terms, under each resource's order key (see CatalogueTerms.h), and is
// written by the catalogue together with the resource.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS resource(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    size INTEGER NOT NULL CHECK(size > 0),
    hash TEXT NOT NULL CHECK(length(hash) = 32),
    added_at INTEGER NOT NULL,
    search_words TEXT,
    UNIQUE(hash, size)
);
CREATE INDEX IF NOT EXISTS resource_unkeyed ON resource(id) WHERE search_words IS NULL;
CREATE VIRTUAL TABLE IF NOT EXISTS resource_index USING fts5(
    terms, content='', detail=none, columnsize=0, tokenize='ascii'
);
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
PRAGMA user_version = 2;
)sql";

bool hasColumn(SqliteConnection& connection, const char* table, std::string_view column)
{
    auto statement = connection.prepare(std::string("PRAGMA table_info(") + table + ")");
    while (statement.step()) {
        if (statement.columnText(1) == column) {
            return true;
        }
    }
    return false;
}

bool hasTable(SqliteConnection& connection, std::string_view table)
{
    auto statement = connection.prepare("SELECT 1 FROM sqlite_schema WHERE name = ?1");
    statement.bind(1, table);
    return statement.step();
}

} // namespace

void ensureSchema(SqliteConnection& connection)
{
    SqliteTransaction transaction(connection);
    // The first version indexed the names themselves with a trigram index kept by
    // triggers; its resources get the key column, left empty for the catalogue to fill.
    if (hasTable(connection, "resource") && !hasColumn(connection, "resource", "search_words")) {
        connection.exec("DROP TRIGGER IF EXISTS resource_fts_insert;"
                        "DROP TRIGGER IF EXISTS resource_fts_delete;"
                        "DROP TRIGGER IF EXISTS resource_fts_update;"
                        "DROP TABLE IF EXISTS resource_fts;"
                        "ALTER TABLE resource ADD COLUMN search_words TEXT;");
    }
    connection.exec(kSchema);
    transaction.commit();
}

} // namespace zorvane::server
