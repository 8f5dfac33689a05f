// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One prepared statement of any engine. Every value reaches SQL through bind(), to
// parameters written ?1, ?2, ... in the SQL text; the statement is released when the
// object goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorvane::server {

/// What an engine provides for a statement.
class StatementBackend
{
public:
    virtual ~StatementBackend() = default;
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, std::string_view text) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual std::int64_t columnInt(int column) const = 0;
    virtual std::string columnText(int column) const = 0;
    virtual std::string columnBlob(int column) const = 0;
    virtual bool columnIsNull(int column) const = 0;
};

class Statement
{
public:
    explicit Statement(std::unique_ptr<StatementBackend> backend) : m_backend(std::move(backend)) {}

    /// Parameters are 1-based, as in SQL.
    Statement& bind(int index, std::int64_t value)
    {
        m_backend->bind(index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        m_backend->bind(index, text);
        return *this;
    }

    /// Binds the values to parameters 1, 2, ... in order.
    template <typename... Values> Statement& bindAll(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    /// Runs to the next row; false when the statement is done.
    bool step() { return m_backend->step(); }
    /// Runs a statement that yields no rows.
    void run()
    {
        while (step()) {
        }
    }
    /// Back to the start, bindings cleared.
    void reset() { m_backend->reset(); }

    std::int64_t columnInt(int column) const { return m_backend->columnInt(column); }
    std::string columnText(int column) const { return m_backend->columnText(column); }
    /// The bytes of a binary column (an SQLite BLOB, a PostgreSQL BYTEA).
    std::string columnBlob(int column) const { return m_backend->columnBlob(column); }
    bool columnIsNull(int column) const { return m_backend->columnIsNull(column); }

private:
    std::unique_ptr<StatementBackend> m_backend;
};

} // namespace zorvane::server
