#pragma once

// One connection to the server's SQLite database file, in WAL mode with a busy
// time-out, used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/storage/SqliteStatement.h"

struct sqlite3;

namespace zorvane::server {

class SqliteConnection
{
public:
    /// Opens (creating when missing) the database at `path`; ":memory:" works too.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Runs SQL without parameters (schema, pragmas, transactions).
    void exec(std::string_view sql);
    SqliteStatement prepare(std::string_view sql) const;
    /// A statement prepared on first use and kept with the connection for the frequent
    /// queries; it comes reset, without bindings. The caller is done with it before the
    /// same SQL is asked for again.
    SqliteStatement& cached(const std::string& sql);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_cache;
};

} // namespace zorvane::server
