// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/SqliteStatement.h"

#include <utility>

#include <sqlite3.h>

#include "server/storage/SqliteError.h"

namespace zorvane::server {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db)
{
    // A string_view need not end in a NUL, so its length is passed; only the first statement of
    // the text is prepared.
    const int rc =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The constructor throws, so no destructor finalizes; the message carries the SQL text.
        throw SqliteError(std::string(sqlite3_errmsg(db)) + " in: " + std::string(sql), rc);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as a built query may die
    // after binding.
    check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, including a busy one after the time-out, becomes a SqliteError.
    throw SqliteError(sqlite3_errmsg(m_db), rc);
}

void SqliteStatement::reset()
{
    // The reset's code is not checked; bindings are cleared so a later run sees no stale
    // parameter.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t SqliteStatement::columnInt(int column) const
{
    // A NULL column reads as 0.
    return sqlite3_column_int64(m_stmt, column);
}

std::string SqliteStatement::columnText(int column) const
{
    const auto* text = sqlite3_column_text(m_stmt, column);
    // NULL reads as an empty string; callers that must tell them apart use columnIsNull.
    if (text == nullptr) {
        return {};
    }
    // The byte count is read after the text, once any conversion of the value has taken place.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::string SqliteStatement::columnBlob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    if (bytes == nullptr) {
        return {};
    }
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

bool SqliteStatement::columnIsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(m_db), rc);
    }
}

} // namespace zorvane::server
