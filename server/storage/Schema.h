#pragma once

// The database layout: resources with their trigram full-text index, accounts and
// usage reports. Creating it is idempotent.

namespace zorvane::server {

class SqliteConnection;

/// Creates the tables, index and triggers that are missing.
void ensureSchema(SqliteConnection& connection);

} // namespace zorvane::server
