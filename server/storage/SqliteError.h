// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error raised by the SQLite wrappers: the library's message and result code.

#include <string>

#include "server/storage/DatabaseError.h"

namespace zorvane::server {

class SqliteError : public DatabaseError
{
public:
    /// Busy for SQLITE_BUSY and SQLITE_LOCKED (5 and 6) with any extended code.
    SqliteError(const std::string& message, int code)
        : DatabaseError(message, (code & 0xFF) == 5 || (code & 0xFF) == 6), m_code(code)
    {}

    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace zorvane::server
