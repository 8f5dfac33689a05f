#pragma once

// The database layout, on SQLite or PostgreSQL: resources with their search keys and
// index, accounts and usage reports. Creating it is idempotent, and brings the layout of
// an earlier version up to date without losing data.

namespace zorvane::server {

class Connection;

/// Creates the tables, index and triggers that are missing.
void ensureSchema(Connection& connection);

} // namespace zorvane::server
