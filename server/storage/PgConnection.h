// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One connection to a PostgreSQL database through libpq, used by one thread at a time.
// Opened from a connection URI (postgresql://USER@HOST[:PORT]/NAME); statements are sent
// with their parameters apart from the SQL text, never spliced into it.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/storage/Connection.h"

struct pg_conn;

namespace zorvane::server {

class PgConnection : public Connection
{
public:
    explicit PgConnection(const std::string& uri);
    ~PgConnection() override;

    Dialect dialect() const override { return Dialect::Postgres; }
    void exec(std::string_view sql) override;
    Statement prepare(std::string_view sql) override;
    /// Prepared on the server at its first run, under a name of its own, and run by that
    /// name afterwards: parsed and planned once per connection.
    Statement prepareKept(std::string_view sql) override;
    std::int64_t changes() const override { return m_changes; }
    const char* beginWrite() const override { return "BEGIN"; }

    bool inTransaction() const override;
    bool reusable() const override;

    /// Called by the statements with the row count of each command they ran.
    void noteChanges(std::int64_t rows) { m_changes = rows; }
    pg_conn* handle() const { return m_conn; }

private:
    pg_conn* m_conn = nullptr;
    std::int64_t m_changes = 0;
    int m_kept = 0; ///< statements named on the server so far
};

/// SQL written with ?1, ?2, ... parameters in PostgreSQL's $1, $2, ... form; quoted text
/// is left alone.
std::string toPostgresParameters(std::string_view sql);

} // namespace zorvane::server
