#include "server/storage/SqliteConnection.h"

#include <string>
#include <utility>

#include <sqlite3.h>

#include "server/storage/SqliteError.h"

namespace zorvane::server {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::int64_t kMemoryMapBytes = std::int64_t{4} << 30;

} // namespace

SqliteConnection::SqliteConnection(const std::string& path)
{
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message =
            m_db != nullptr ? sqlite3_errmsg(m_db) : std::string(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError("cannot open database " + path + ": " + message, rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    // Reads through a memory map, not a copy per page: searches read scattered pages of
    // the index and the resources, and copying them dominated their cost.
    exec("PRAGMA mmap_size=" + std::to_string(kMemoryMapBytes));
}

SqliteConnection::~SqliteConnection()
{
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_cache(std::move(other.m_cache))
{}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        m_cache.clear();
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_cache = std::move(other.m_cache);
    }
    return *this;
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

SqliteStatement SqliteConnection::prepare(std::string_view sql) const
{
    return SqliteStatement(m_db, sql);
}

SqliteStatement& SqliteConnection::cached(const std::string& sql)
{
    auto& slot = m_cache[sql];
    if (!slot) {
        slot = std::make_unique<SqliteStatement>(m_db, sql);
    } else {
        slot->reset();
    }
    return *slot;
}

std::int64_t SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

} // namespace zorvane::server
