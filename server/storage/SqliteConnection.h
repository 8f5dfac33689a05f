// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One connection to an SQLite database file, in WAL mode with a busy time-out and
// memory-mapped reads, used by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/storage/Connection.h"

struct sqlite3;

namespace zorvane::server {

class SqliteConnection : public Connection
{
public:
    /// Opens (creating when missing) the database at `path`; ":memory:" works too.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    void exec(std::string_view sql) override;
    Statement prepare(std::string_view sql) override;
    std::int64_t changes() const override;
    const char* beginWrite() const override { return "BEGIN IMMEDIATE"; }
    bool inTransaction() const override;

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace zorvane::server
