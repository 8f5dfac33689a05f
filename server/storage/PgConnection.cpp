// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PgConnection.h"

#include <libpq-fe.h>
#include <memory>
#include <utility>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgStatement.h"

namespace zorvane::server {

namespace {

void ignoreNotice(void*, const char*)
{
    // Notices ("already exists, skipping") are expected on every start.
}

/// True for one statement that opens a transaction ("BEGIN ISOLATION LEVEL ...").
bool opensTransaction(std::string_view sql)
{
    return sql.starts_with("BEGIN") && (sql.size() == 5 || sql[5] == ' ') &&
           sql.find(';') == std::string_view::npos;
}

} // namespace

std::string toPostgresParameters(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            quoted = !quoted;
        }
        out += (!quoted && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9')
                   ? '$'
                   : c;
    }
    return out;
}

PgConnection::PgConnection(const std::string& uri)
{
    m_conn = PQconnectdb(uri.c_str());
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
        const std::string message =
            m_conn != nullptr ? PQerrorMessage(m_conn) : std::string("out of memory");
        PQfinish(m_conn);
        m_conn = nullptr;
        // The address may hold a password: only the server's message is shown.
        throw DatabaseError("cannot connect to the PostgreSQL database: " + message);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    exec("SET client_encoding = 'UTF8'");
    // A writer waits its turn as long as on SQLite (its busy time-out), then gives up with
    // an error that says the database was busy.
    exec("SET lock_timeout = '5s'");
}

PgConnection::~PgConnection()
{
    dropCached();
    PQfinish(m_conn);
}

void PgConnection::exec(std::string_view sql)
{
    if (!m_heldBegin.empty() && (sql == "COMMIT" || sql == "ROLLBACK")) {
        m_heldBegin.clear(); // the transaction ran nothing: there is nothing to end
        return;
    }
    settle();
    if (m_heldBegin.empty() && opensTransaction(sql) &&
        PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        m_heldBegin = sql;
        return;
    }
    if (sql == "ROLLBACK" && m_heldBegin.empty()) {
        if (PQsendQuery(m_conn, "ROLLBACK") != 1) {
            throw DatabaseError(PQerrorMessage(m_conn));
        }
        m_rollbackSent = true;
        return;
    }
    std::string text = takeHeldBegin();
    if (!text.empty()) {
        text += ";\n"; // one text, one round trip: the server runs them in turn
    }
    text += sql;
    run(text);
}

void PgConnection::run(const std::string& sql)
{
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(m_conn, sql.c_str()), PQclear);
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw DatabaseError(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn),
                            result &&
                                isBusyState(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)));
    }
}

void PgConnection::settle()
{
    if (!m_rollbackSent) {
        return;
    }
    m_rollbackSent = false;
    while (PGresult* result = PQgetResult(m_conn)) {
        PQclear(result);
    }
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        // The rollback did not end the transaction: ended again, waiting this time.
        PQclear(PQexec(m_conn, "ROLLBACK"));
    }
}

std::string PgConnection::takeHeldBegin()
{
    settle();
    return std::exchange(m_heldBegin, std::string());
}

pg_conn* PgConnection::handle()
{
    if (const std::string begin = takeHeldBegin(); !begin.empty()) {
        run(begin);
    }
    return m_conn;
}

Statement PgConnection::prepare(std::string_view sql)
{
    return Statement(std::make_unique<PgStatement>(*this, sql));
}

Statement PgConnection::prepareKept(std::string_view sql)
{
    return Statement(
        std::make_unique<PgStatement>(*this, sql, "zorvane_" + std::to_string(++m_kept)));
}

bool PgConnection::inTransaction() const
{
    if (!m_heldBegin.empty()) {
        return true;
    }
    // A ROLLBACK on its way ends the transaction, whenever its reply comes.
    return !m_rollbackSent && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

bool PgConnection::reusable() const
{
    return PQstatus(m_conn) == CONNECTION_OK && !inTransaction();
}

} // namespace zorvane::server
