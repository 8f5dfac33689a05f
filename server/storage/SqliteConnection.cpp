// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/SqliteConnection.h"

#include <memory>
#include <string>
#include <utility>

#include <sqlite3.h>

#include "server/storage/SqliteError.h"
#include "server/storage/SqliteStatement.h"

namespace zorvane::server {

namespace {

// A lock held by another connection is waited on this long before the call fails with a busy code.
constexpr int kBusyTimeoutMs = 5000;
// 4 << 30 bytes, 4 GiB: the most of the file mapped at once.
constexpr std::int64_t kMemoryMapBytes = std::int64_t{4} << 30;

} // namespace

SqliteConnection::SqliteConnection(const std::string& path)
{
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The open can fail yet still give a handle; it carries the message and must be closed.
    if (rc != SQLITE_OK) {
        const std::string message =
            m_db != nullptr ? sqlite3_errmsg(m_db) : std::string(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError("cannot open database " + path + ": " + message, rc);
    }
    // Extended codes reach SqliteError, whose busy test looks at the low byte only.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Foreign-key enforcement is a per-connection setting, so each open turns it on.
    exec("PRAGMA foreign_keys=ON");
    // Reads through a memory map, not a copy per page: searches read scattered pages of
    // the index and the resources, and copying them dominated their cost.
    exec("PRAGMA mmap_size=" + std::to_string(kMemoryMapBytes));
}

SqliteConnection::~SqliteConnection()
{
    // Cached statements are dropped while the handle is still open.
    dropCached();
    sqlite3_close_v2(m_db);
}

void SqliteConnection::exec(std::string_view sql)
{
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(message, rc);
    }
}

Statement SqliteConnection::prepare(std::string_view sql)
{
    return Statement(std::make_unique<SqliteStatement>(m_db, sql));
}

bool SqliteConnection::inTransaction() const
{
    // SQLite leaves autocommit mode between BEGIN and COMMIT or ROLLBACK.
    return sqlite3_get_autocommit(m_db) == 0;
}

std::int64_t SqliteConnection::changes() const
{
    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes64(m_db);
}

} // namespace zorvane::server
