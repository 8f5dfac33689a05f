// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error raised by the database wrappers of every engine: the engine's message, and whether
// the database was only busy: another writer held what this one needed for longer than the
// engine waits (SQLite's busy time-out, PostgreSQL's lock time-out), so that the same work
// may well succeed when tried again a moment later.

#include <stdexcept>
#include <string>

namespace zorvane::server {

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const std::string& message, bool busy = false)
        : std::runtime_error(message), m_busy(busy)
    {}

    bool busy() const { return m_busy; }

private:
    bool m_busy;
};

/// True for the SQLSTATE codes of a PostgreSQL statement that waited too long for a lock
/// or lost a race with another transaction.
inline bool isBusyState(const char* sqlState)
{
    const std::string state = sqlState == nullptr ? "" : sqlState;
    return state == "55P03" || state == "40001" || state == "40P01";
}

} // namespace zorvane::server
