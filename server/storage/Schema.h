#pragma once

// The database layout: resources with their trigram full-text index, accounts, the
// daily usage counts and the state of the abuse limits. Creating it is idempotent, and
// brings an older layout up to date without losing its data.

namespace zorvane::server {

class SqliteConnection;

/// Creates the tables, indexes and triggers that are missing, and migrates old tables.
void ensureSchema(SqliteConnection& connection);

} // namespace zorvane::server
