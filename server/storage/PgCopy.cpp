// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PgCopy.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <libpq-fe.h>
#include <memory>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgConnection.h"

namespace zorvane::server {

namespace {

/// Rows are sent once this much is gathered: few round trips through libpq and the
/// socket, little memory.
constexpr std::size_t kChunk = 256 * 1024;
/// The most sent in one message.
constexpr std::size_t kLargestMessage = 64 * 1024 * 1024;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

/// Reads the results left on `conn` until there are none, so that it can take the next
/// command; returns the message of the first error among them (empty when none).
std::string drainResults(PGconn* conn)
{
    std::string error;
    while (true) {
        const Result result(PQgetResult(conn), PQclear);
        if (!result) {
            return error;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_FATAL_ERROR && error.empty()) {
            error = PQresultErrorMessage(result.get());
        }
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // Still copying (the end could not be sent): the connection is not idle and so
            // not reused; asking again would return the same result for ever.
            return error;
        }
    }
}

/// Reads and drops the rows of a COPY ... TO STDOUT started by mistake.
void skipCopyOut(PGconn* conn)
{
    char* data = nullptr;
    while (PQgetCopyData(conn, &data, 0) > 0) {
        PQfreemem(data);
        data = nullptr;
    }
}

/// True when `sql` is a COPY command (its first word, in any case).
bool startsWithCopy(std::string_view sql)
{
    const std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || sql.size() - start < 5) {
        return false;
    }
    std::string word(sql.substr(start, 5));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return word == "COPY " || word == "COPY\t" || word == "COPY\n" || word == "COPY\r";
}

} // namespace

void appendCopyText(std::string& out, std::string_view value)
{
    std::size_t plain = 0; // start of the run of characters copied as they are
    for (std::size_t i = 0; i < value.size(); ++i) {
        char escaped = 0;
        switch (value[i]) {
        case '\\':
            escaped = '\\';
            break;
        case '\t':
            escaped = 't';
            break;
        case '\n':
            escaped = 'n';
            break;
        case '\r':
            escaped = 'r';
            break;
        default:
            continue;
        }
        out.append(value.substr(plain, i - plain));
        out += '\\';
        out += escaped;
        plain = i + 1;
    }
    out.append(value.substr(plain));
}

PgCopyIn::PgCopyIn(PgConnection& connection, std::string_view copySql) : m_connection(connection)
{
    PGconn* conn = m_connection.handle();
    const std::string sql(copySql);
    if (!startsWithCopy(sql)) {
        // Refused before it runs: other SQL given here by mistake would change data.
        throw DatabaseError("not a COPY ... FROM STDIN: " + sql);
    }
    const Result result(PQexec(conn, sql.c_str()), PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_IN) {
        m_columns = static_cast<std::size_t>(PQnfields(result.get()));
        m_buffer.reserve(kChunk + kChunk / 4);
        m_active = true;
        return;
    }
    if (status == PGRES_FATAL_ERROR) {
        throw DatabaseError(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn));
    }
    if (status == PGRES_COPY_OUT) {
        skipCopyOut(conn);
    } else if (status == PGRES_COPY_BOTH) {
        PQputCopyEnd(conn, "not a COPY FROM STDIN");
    }
    drainResults(conn);
    throw DatabaseError("not a COPY ... FROM STDIN: " + sql);
}

PgCopyIn::~PgCopyIn()
{
    if (m_active) {
        abandon();
    }
}

void PgCopyIn::abandon() noexcept
{
    m_active = false;
    m_buffer.clear();
    // The server drops every row of the copy when told it failed.
    PQputCopyEnd(m_connection.handle(), "abandoned by the client");
    drainResults(m_connection.handle());
}

void PgCopyIn::fail(const std::string& context)
{
    // libpq's own message first: ending the copy below may replace it.
    const std::string client = PQerrorMessage(m_connection.handle());
    m_active = false;
    m_buffer.clear();
    // Ends the copy if libpq is still in it (else this is refused and does nothing); a
    // refusal from the server comes as the result of the copy.
    PQputCopyEnd(m_connection.handle(), context.c_str());
    const std::string server = drainResults(m_connection.handle());
    throw DatabaseError(!server.empty() ? server : context + ": " + client);
}

void PgCopyIn::send()
{
    if (m_buffer.empty()) {
        return;
    }
    // A row may span several messages: a huge value goes in pieces that libpq and the
    // server take.
    for (std::size_t sent = 0; sent < m_buffer.size(); sent += kLargestMessage) {
        const std::size_t size = std::min(kLargestMessage, m_buffer.size() - sent);
        if (PQputCopyData(m_connection.handle(), m_buffer.data() + sent, static_cast<int>(size)) !=
            1) {
            // Also how a refusal by the server in the middle of the copy shows.
            fail("cannot send the rows of the copy");
        }
    }
    m_buffer.clear();
}

void PgCopyIn::row(std::span<const Value> values)
{
    if (!m_active) {
        throw DatabaseError("the copy has ended: no more rows can be added");
    }
    if (values.size() != m_columns) {
        throw DatabaseError("a row of " + std::to_string(values.size()) + " values for a copy of " +
                            std::to_string(m_columns) + " columns");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            m_buffer += '\t';
        }
        if (values[i]) {
            appendCopyText(m_buffer, *values[i]);
        } else {
            m_buffer += "\\N";
        }
    }
    m_buffer += '\n';
    ++m_rows;
    if (m_buffer.size() >= kChunk) {
        send();
    }
}

std::int64_t PgCopyIn::finish()
{
    if (!m_active) {
        throw DatabaseError("the copy has ended already");
    }
    send();
    PGconn* conn = m_connection.handle();
    if (PQputCopyEnd(conn, nullptr) != 1) {
        fail("cannot end the copy");
    }
    m_active = false;
    std::int64_t written = -1;
    std::string error;
    while (true) {
        const Result result(PQgetResult(conn), PQclear);
        if (!result) {
            break;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK && written < 0) {
            const std::string_view count = PQcmdTuples(result.get());
            written = 0;
            std::from_chars(count.data(), count.data() + count.size(), written);
        } else if (status == PGRES_FATAL_ERROR && error.empty()) {
            error = PQresultErrorMessage(result.get());
        } else if (status == PGRES_COPY_IN) {
            error = "the copy did not end";
            break;
        }
    }
    if (!error.empty() || written < 0) {
        throw DatabaseError(!error.empty() ? error : std::string(PQerrorMessage(conn)));
    }
    m_connection.noteChanges(written);
    return written;
}

} // namespace zorvane::server
