// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bulk writes to PostgreSQL through COPY ... FROM STDIN in its text format: rows are
// escaped, gathered and sent in large chunks, and the server parses them without a
// statement or a parameter per value. A copy runs inside the caller's transaction, if
// one is open: a rollback removes its rows as it does those of any other statement.
//
//     PgCopyIn copy(connection, "COPY resource(name, size, hash) FROM STDIN");
//     copy.row({name, size, hash});
//     copy.row({name, std::nullopt, hash}); // NULL
//     const std::int64_t written = copy.finish();
//
// Values go as PostgreSQL reads them from text: numbers in decimal, bytea in its hex form
// ("\x0a1b", the backslash as it is: the escaping here makes it right). While the copy
// runs, the connection serves nothing else.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::server {

class PgConnection;

class PgCopyIn
{
public:
    /// One value of a row; std::nullopt is SQL NULL.
    using Value = std::optional<std::string_view>;

    /// Starts `copySql`, a "COPY table(columns) FROM STDIN" in the text format. Throws
    /// DatabaseError when the server refuses it or it is no COPY FROM STDIN.
    PgCopyIn(PgConnection& connection, std::string_view copySql);
    /// A copy not finished (an exception left the scope) is ended as failed and its rows
    /// are dropped; the connection stays usable (or, when its server went away, is no
    /// longer taken as reusable).
    ~PgCopyIn();
    PgCopyIn(const PgCopyIn&) = delete;
    PgCopyIn& operator=(const PgCopyIn&) = delete;

    /// Adds one row: one value per column of the COPY, in its order. Throws DatabaseError
    /// when the number of values is wrong or the server has already refused the copy
    /// (which then has ended, as after a failed finish()).
    void row(std::span<const Value> values);
    void row(std::initializer_list<Value> values)
    {
        row(std::span<const Value>(values.begin(), values.size()));
    }

    /// Sends what is left and ends the copy: returns the rows written, also given by the
    /// connection's changes(). Throws DatabaseError with the server's message when a row
    /// was refused (bad value, constraint, duplicate key): then no row of the copy is
    /// written, and the surrounding transaction, if any, can only be rolled back.
    std::int64_t finish();

    /// The rows given so far.
    std::int64_t rows() const { return m_rows; }

private:
    void send();
    [[noreturn]] void fail(const std::string& context);
    void abandon() noexcept;

    PgConnection& m_connection;
    std::string m_buffer;
    std::size_t m_columns = 0;
    std::int64_t m_rows = 0;
    bool m_active = false;
};

/// `value` escaped for a field of COPY's text format, appended to `out`: backslash, tab,
/// line feed and carriage return as \\, \t, \n and \r.
void appendCopyText(std::string& out, std::string_view value);

} // namespace zorvane::server
