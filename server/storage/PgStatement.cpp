// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PgStatement.h"

#include <charconv>
#include <libpq-fe.h>
#include <string_view>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgConnection.h"

namespace zorvane::server {

namespace {

// Type ids of PostgreSQL (pg_type.oid), fixed since its first releases.
constexpr unsigned int kInt8 = 20;
constexpr unsigned int kText = 25;

} // namespace

PgStatement::PgStatement(PgConnection& connection, std::string_view sql, std::string name)
    : m_connection(connection), m_sql(toPostgresParameters(sql)), m_name(std::move(name))
{}

PgStatement::~PgStatement()
{
    clearResult();
}

void PgStatement::setParameter(int index, Parameter parameter)
{
    if (index < 1 || index > 1000) {
        throw DatabaseError("parameter number out of range");
    }
    if (m_parameters.size() < static_cast<std::size_t>(index)) {
        m_parameters.resize(static_cast<std::size_t>(index));
    }
    m_parameters[static_cast<std::size_t>(index - 1)] = std::move(parameter);
}

void PgStatement::bind(int index, std::int64_t value)
{
    setParameter(index, {std::to_string(value), kInt8});
}

void PgStatement::bind(int index, std::string_view text)
{
    // PostgreSQL text cannot hold NUL, and the library would cut the value there: refused,
    // never stored or compared shortened.
    if (text.find('\0') != std::string_view::npos) {
        throw DatabaseError("a text value holds a NUL character, which PostgreSQL cannot store");
    }
    setParameter(index, {std::string(text), kText});
}

void PgStatement::execute()
{
    std::vector<const char*> values;
    std::vector<unsigned int> types;
    for (const auto& parameter : m_parameters) {
        values.push_back(parameter ? parameter->text.c_str() : nullptr);
        types.push_back(parameter ? parameter->type : 0);
    }
    const std::string begin = m_connection.takeHeldBegin();
    const bool prepare = !m_name.empty() && !m_prepared;
    PGconn* conn = m_connection.handle();
    const auto count = static_cast<int>(values.size());
    if (begin.empty() && !prepare) {
        m_result = m_prepared ? PQexecPrepared(conn, m_name.c_str(), count, values.data(), nullptr,
                                               nullptr, 0)
                              : PQexecParams(conn, m_sql.c_str(), count, types.data(),
                                             values.data(), nullptr, nullptr, 0);
    } else {
        // The transaction's BEGIN and the statement's preparation go in the same round trip
        // as the statement itself.
        m_result = executePipelined(conn, begin, prepare, values, types);
    }
    const auto status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message =
            m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(conn);
        const bool busy =
            m_result != nullptr && isBusyState(PQresultErrorField(m_result, PG_DIAG_SQLSTATE));
        clearResult();
        throw DatabaseError(message, busy);
    }
    m_rows = PQntuples(m_result);
    const char* affected = PQcmdTuples(m_result);
    std::int64_t changed = 0;
    if (affected != nullptr && *affected != '\0') {
        std::from_chars(affected, affected + std::char_traits<char>::length(affected), changed);
    }
    const std::string_view command = PQcmdStatus(m_result);
    if (command.starts_with("INSERT") || command.starts_with("UPDATE") ||
        command.starts_with("DELETE") || command.starts_with("MERGE")) {
        m_connection.noteChanges(changed);
    }
    m_row = -1;
}

pg_result* PgStatement::executePipelined(pg_conn* conn, const std::string& begin, bool prepare,
                                         const std::vector<const char*>& values,
                                         const std::vector<unsigned int>& types)
{
    if (PQenterPipelineMode(conn) != 1) {
        return nullptr;
    }
    const auto count = static_cast<int>(values.size());
    // The commands sent, in order; the statement last.
    enum class Sent
    {
        Begin,
        Prepare,
        Statement,
    };
    std::vector<Sent> sent;
    bool ok = true;
    if (!begin.empty()) {
        ok = PQsendQueryParams(conn, begin.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        sent.push_back(Sent::Begin);
    }
    if (ok && prepare) {
        ok = PQsendPrepare(conn, m_name.c_str(), m_sql.c_str(), count, types.data()) == 1;
        sent.push_back(Sent::Prepare);
    }
    if (ok) {
        ok = (m_name.empty() ? PQsendQueryParams(conn, m_sql.c_str(), count, types.data(),
                                                 values.data(), nullptr, nullptr, 0)
                             : PQsendQueryPrepared(conn, m_name.c_str(), count, values.data(),
                                                   nullptr, nullptr, 0)) == 1;
        sent.push_back(Sent::Statement);
    }
    ok = PQpipelineSync(conn) == 1 && ok;
    // Each command's results end with a null; the first error is the one to tell, the
    // commands after it only report that they were skipped.
    PGresult* kept = nullptr;
    for (const Sent command : sent) {
        while (PGresult* result = PQgetResult(conn)) {
            const auto status = PQresultStatus(result);
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            if (command == Sent::Prepare && !failed) {
                m_prepared = true;
            }
            const bool keep = kept == nullptr &&
                              (status == PGRES_FATAL_ERROR ||
                               (command == Sent::Statement && status != PGRES_PIPELINE_ABORTED));
            if (keep) {
                kept = result;
            } else {
                PQclear(result);
            }
        }
    }
    while (PGresult* result = PQgetResult(conn)) { // the sync
        const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (synced) {
            break;
        }
    }
    PQexitPipelineMode(conn);
    if (!ok && kept != nullptr && PQresultStatus(kept) != PGRES_FATAL_ERROR) {
        PQclear(kept); // a command failed to go: its error is the connection's
        kept = nullptr;
    }
    return kept;
}

bool PgStatement::step()
{
    if (m_result == nullptr) {
        execute();
    }
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

void PgStatement::reset()
{
    clearResult();
    m_parameters.clear();
}

void PgStatement::clearResult()
{
    if (m_result != nullptr) {
        PQclear(m_result);
        m_result = nullptr;
    }
    m_row = -1;
    m_rows = 0;
}

std::int64_t PgStatement::columnInt(int column) const
{
    if (m_result == nullptr || m_row < 0 || m_row >= m_rows ||
        PQgetisnull(m_result, m_row, column)) {
        return 0;
    }
    const char* text = PQgetvalue(m_result, m_row, column);
    std::int64_t value = 0;
    std::from_chars(text, text + PQgetlength(m_result, m_row, column), value);
    return value;
}

std::string PgStatement::columnText(int column) const
{
    if (m_result == nullptr || m_row < 0 || m_row >= m_rows) {
        return {};
    }
    return std::string(PQgetvalue(m_result, m_row, column),
                       static_cast<std::size_t>(PQgetlength(m_result, m_row, column)));
}

bool PgStatement::columnIsNull(int column) const
{
    return m_result == nullptr || m_row < 0 || m_row >= m_rows ||
           PQgetisnull(m_result, m_row, column) != 0;
}

} // namespace zorvane::server
