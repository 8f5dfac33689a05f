// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One prepared SQLite statement; finalized when the object goes.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/storage/Statement.h"

// Forward declarations keep sqlite3.h out of the files that include this one.
struct sqlite3;
struct sqlite3_stmt;

namespace zorvane::server {

class SqliteStatement : public StatementBackend
{
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement() override;
    // A copy would finalize the same handle twice, so copying is deleted.
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, std::int64_t value) override;
    void bind(int index, std::string_view text) override;
    bool step() override;
    void reset() override;
    std::int64_t columnInt(int column) const override;
    std::string columnText(int column) const override;
    std::string columnBlob(int column) const override;
    bool columnIsNull(int column) const override;

private:
    void check(int rc) const;

    // The connection's handle, not owned, used only for error messages; m_stmt is owned and
    // finalized by the destructor.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace zorvane::server
