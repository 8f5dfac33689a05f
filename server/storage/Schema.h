// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The database layout, on SQLite or PostgreSQL: resources with their search keys and
// index, accounts, the daily usage counts and the state of the abuse limits. Creating it
// is idempotent, and brings an older layout up to date without losing its data.

namespace zorvane::server {

class Connection;

/// Creates the tables, indexes and triggers that are missing, and migrates old tables.
void ensureSchema(Connection& connection);

/// For a database only read, such as a PostgreSQL read replica: throws DatabaseError
/// unless its layout is the one ensureSchema makes.
void expectSchema(Connection& connection);

} // namespace zorvane::server
