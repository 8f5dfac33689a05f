#pragma once

// Error raised by the SQLite wrappers: the library's message and result code.

#include <stdexcept>
#include <string>

namespace zorvane::server {

class SqliteError : public std::runtime_error
{
public:
    SqliteError(const std::string& message, int code) : std::runtime_error(message), m_code(code) {}

    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace zorvane::server
