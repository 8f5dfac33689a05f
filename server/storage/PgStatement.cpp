// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PgStatement.h"

#include <charconv>
#include <libpq-fe.h>
#include <memory>
#include <string_view>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgConnection.h"

namespace zorvane::server {

namespace {

// Type ids of PostgreSQL (pg_type.oid), fixed since its first releases.
constexpr unsigned int kBool = 16;
constexpr unsigned int kBytea = 17;
constexpr unsigned int kInt8 = 20;
constexpr unsigned int kInt2 = 21;
constexpr unsigned int kInt4 = 23;
constexpr unsigned int kText = 25;
constexpr unsigned int kVarchar = 1043;

/// True when every column of a described statement has a type read here in binary form.
bool readableInBinary(const PGresult* description)
{
    for (int column = 0; column < PQnfields(description); ++column) {
        switch (PQftype(description, column)) {
        case kBool:
        case kBytea:
        case kInt8:
        case kInt2:
        case kInt4:
        case kText:
        case kVarchar:
            break;
        default:
            return false;
        }
    }
    return true;
}

/// A big-endian signed number of `size` bytes.
std::int64_t bigEndian(const char* bytes, int size)
{
    // Starts from all one bits when the top bit of the first byte is set, so the shifts
    // sign-extend: bytes FF FE with size 2 give ...FFFE, which is -2; with size 8 the starting
    // bits are all shifted out.
    std::uint64_t value = static_cast<unsigned char>(bytes[0]) >= 0x80 ? ~std::uint64_t{0} : 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int64_t>(value);
}

// Lowercase hex, two digits per byte: byte 0x3A becomes "3a". It is used to rebuild the text form
// of a binary bytea.
std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

} // namespace

// An empty name means the statement is never prepared, and each run sends its SQL again through
// PQexecParams.
PgStatement::PgStatement(PgConnection& connection, std::string_view sql, std::string name)
    : m_connection(connection), m_sql(toPostgresParameters(sql)), m_name(std::move(name))
{}

PgStatement::~PgStatement()
{
    // Frees any result still held, so a statement dropped mid-read does not leak its PGresult.
    clearResult();
}

void PgStatement::setParameter(int index, Parameter parameter)
{
    // Parameters are numbered from 1, as in the SQL. The upper bound keeps a stray index from
    // growing the vector without limit.
    if (index < 1 || index > 1000) {
        throw DatabaseError("parameter number out of range");
    }
    // Growing leaves any skipped number as an empty optional, which execute sends as NULL with
    // type 0, letting the server infer its type.
    if (m_parameters.size() < static_cast<std::size_t>(index)) {
        m_parameters.resize(static_cast<std::size_t>(index));
    }
    m_parameters[static_cast<std::size_t>(index - 1)] = std::move(parameter);
}

void PgStatement::bind(int index, std::int64_t value)
{
    // Sent as decimal text typed int8, for example -5 as "-5", so the server parses it rather than
    // guessing the type.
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
    // Parallel arrays in parameter order, in the layout libpq expects. The pointers point into
    // m_parameters, which must not change until the call returns.
    std::vector<const char*> values;
    std::vector<unsigned int> types;
    for (const auto& parameter : m_parameters) {
        values.push_back(parameter ? parameter->text.c_str() : nullptr);
        types.push_back(parameter ? parameter->type : 0);
    }
    // A BEGIN held back by the connection is taken here, so it goes out with this statement
    // instead of in a round trip of its own.
    const std::string begin = m_connection.takeHeldBegin();
    const bool prepare = !m_name.empty() && !m_prepared;
    PGconn* conn = m_connection.handle();
    const auto count = static_cast<int>(values.size());
    // Fast path: nothing to prepend and nothing to prepare. A prepared statement reuses the
    // server's types and may ask for binary results; an unnamed one always gets text.
    if (begin.empty() && !prepare) {
        m_result = m_prepared ? PQexecPrepared(conn, m_name.c_str(), count, values.data(), nullptr,
                                               nullptr, m_binary ? 1 : 0)
                              : PQexecParams(conn, m_sql.c_str(), count, types.data(),
                                             values.data(), nullptr, nullptr, 0);
    } else {
        // The transaction's BEGIN and the statement's preparation go in the same round trip
        // as the statement itself.
        m_result = executePipelined(conn, begin, prepare, values, types);
    }
    // A null result counts as a fatal error, and its message then comes from the connection.
    const auto status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message =
            m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(conn);
        const bool busy =
            m_result != nullptr && isBusyState(PQresultErrorField(m_result, PG_DIAG_SQLSTATE));
        // The result is freed before throwing, so the next step() runs the statement again rather
        // than reading a failed result.
        clearResult();
        throw DatabaseError(message, busy);
    }
    m_rows = PQntuples(m_result);
    const char* affected = PQcmdTuples(m_result);
    std::int64_t changed = 0;
    if (affected != nullptr && *affected != '\0') {
        // PQcmdTuples gives an empty string for commands without a count. A failed parse leaves
        // changed at 0.
        std::from_chars(affected, affected + std::char_traits<char>::length(affected), changed);
    }
    const std::string_view command = PQcmdStatus(m_result);
    // Only row-changing commands are reported: for "INSERT 0 3", the count 3 is passed to
    // noteChanges.
    if (command.starts_with("INSERT") || command.starts_with("UPDATE") ||
        command.starts_with("DELETE") || command.starts_with("MERGE")) {
        m_connection.noteChanges(changed);
    }
    // Before the first row; step() moves to row 0.
    m_row = -1;
}

pg_result* PgStatement::executePipelined(pg_conn* conn, const std::string& begin, bool prepare,
                                         const std::vector<const char*>& values,
                                         const std::vector<unsigned int>& types)
{
    // When pipeline mode cannot be entered, a null return makes execute report the connection's
    // own error.
    if (PQenterPipelineMode(conn) != 1) {
        return nullptr;
    }
    const auto count = static_cast<int>(values.size());
    // The commands sent, in order; the statement last.
    enum class Sent
    {
        Begin,
        Prepare,
        Describe,
        Statement,
    };
    std::vector<Sent> sent;
    // Each send is tried only if the one before it went out. The list sent records what is in
    // flight, so exactly those results are drained.
    bool ok = true;
    if (!begin.empty()) {
        ok = PQsendQueryParams(conn, begin.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        sent.push_back(Sent::Begin);
    }
    if (ok && prepare) {
        ok = PQsendPrepare(conn, m_name.c_str(), m_sql.c_str(), count, types.data()) == 1;
        sent.push_back(Sent::Prepare);
    }
    if (ok && prepare) {
        // Its columns' types, for the form of its later results.
        ok = PQsendDescribePrepared(conn, m_name.c_str()) == 1;
        sent.push_back(Sent::Describe);
    }
    if (ok) {
        // Results here are always asked for in text form, even once m_binary is set. The column
        // readers check each column's format, so both forms read the same.
        ok = (m_name.empty() ? PQsendQueryParams(conn, m_sql.c_str(), count, types.data(),
                                                 values.data(), nullptr, nullptr, 0)
                             : PQsendQueryPrepared(conn, m_name.c_str(), count, values.data(),
                                                   nullptr, nullptr, 0)) == 1;
        sent.push_back(Sent::Statement);
    }
    // The sync is sent even after a failed send, so the pipeline can be drained and left. ok stays
    // false if anything failed.
    ok = PQpipelineSync(conn) == 1 && ok;
    // Each command's results end with a null; the first error is the one to tell, the
    // commands after it only report that they were skipped.
    PGresult* kept = nullptr;
    for (const Sent command : sent) {
        while (PGresult* result = PQgetResult(conn)) {
            const auto status = PQresultStatus(result);
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            // m_prepared is set only when the server accepted the PREPARE, so a failed one is
            // tried again on the next run.
            if (command == Sent::Prepare && !failed) {
                m_prepared = true;
            }
            if (command == Sent::Describe && !failed) {
                m_binary = readableInBinary(result);
            }
            // Example: if BEGIN fails, its fatal result is kept, and the later commands come back
            // as PGRES_PIPELINE_ABORTED and are freed, so the first real error is the one
            // reported.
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
    // The sync's own result ends the pipeline. Anything before it is freed.
    while (PGresult* result = PQgetResult(conn)) { // the sync
        const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (synced) {
            break;
        }
    }
    PQexitPipelineMode(conn);
    // When a send failed, a kept success would hide that failure. It is dropped so execute reads
    // the connection's error message.
    if (!ok && kept != nullptr && PQresultStatus(kept) != PGRES_FATAL_ERROR) {
        PQclear(kept); // a command failed to go: its error is the connection's
        kept = nullptr;
    }
    return kept;
}

bool PgStatement::step()
{
    // Runs lazily, on the first step after construction or reset, using the parameters bound so
    // far.
    if (m_result == nullptr) {
        execute();
    }
    // Past the end, m_row stays at m_rows, so later calls keep returning false without running
    // again. Only reset() starts a new run. For example, with two rows the calls return true,
    // true, false.
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    return true;
}

void PgStatement::reset()
{
    // Also drops the bound parameters, so every value must be bound again before the next run.
    clearResult();
    m_parameters.clear();
}

void PgStatement::clearResult()
{
    if (m_result != nullptr) {
        PQclear(m_result);
        m_result = nullptr;
    }
    // No result means no current row, and every column reader then returns its empty value.
    m_row = -1;
    m_rows = 0;
}

std::int64_t PgStatement::columnInt(int column) const
{
    // NULL, or no current row, reads as 0.
    if (m_result == nullptr || m_row < 0 || m_row >= m_rows ||
        PQgetisnull(m_result, m_row, column)) {
        return 0;
    }
    const char* value = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    const bool binary = PQfformat(m_result, column) == 1;
    if (PQftype(m_result, column) == kBool) {
        // A binary bool is the byte 1; a text bool is 't'.
        return length == 1 && value[0] == (binary ? 1 : 't') ? 1 : 0;
    }
    if (binary) {
        switch (PQftype(m_result, column)) {
        case kInt8:
        case kInt4:
        case kInt2:
            // int2, int4 and int8 arrive as 2, 4 or 8 big-endian bytes.
            return length > 0 && length <= 8 ? bigEndian(value, length) : 0;
        case kBytea:
            return 0; // as its text form, which reads as no number
        default:
            break; // text: the same as its text form
        }
    }
    std::int64_t number = 0;
    // Text is parsed as a leading decimal number: "12abc" gives 12, and "abc" leaves 0.
    std::from_chars(value, value + length, number);
    return number;
}

std::string PgStatement::columnText(int column) const
{
    if (m_result == nullptr || m_row < 0 || m_row >= m_rows) {
        return {};
    }
    const std::string_view value(PQgetvalue(m_result, m_row, column),
                                 static_cast<std::size_t>(PQgetlength(m_result, m_row, column)));
    // Binary values are turned back into the text the server would send, so callers see the same
    // strings whichever format was asked for.
    if (PQfformat(m_result, column) == 1 && !PQgetisnull(m_result, m_row, column)) {
        // The text form the server would have sent.
        switch (PQftype(m_result, column)) {
        case kInt8:
        case kInt4:
        case kInt2:
            return std::to_string(columnInt(column));
        case kBool:
            return columnInt(column) != 0 ? "t" : "f";
        case kBytea:
            // The server's hex output form for bytea: a backslash, an x, then two hex digits per
            // byte.
            return "\\x" + hexOf(value);
        default:
            break;
        }
    }
    // For NULL, libpq gives an empty value of length 0, so NULL reads as an empty string.
    return std::string(value);
}

std::string PgStatement::columnBlob(int column) const
{
    if (m_result == nullptr || m_row < 0 || m_row >= m_rows ||
        PQgetisnull(m_result, m_row, column)) {
        return {};
    }
    // A column that is not bytea gives its text form as bytes.
    if (PQftype(m_result, column) != kBytea) {
        return columnText(column);
    }
    const auto* value = PQgetvalue(m_result, m_row, column);
    const auto length = static_cast<std::size_t>(PQgetlength(m_result, m_row, column));
    // Binary bytea is the raw bytes as they are. Text bytea is escaped and must be unescaped
    // first.
    if (PQfformat(m_result, column) == 1) {
        return std::string(value, length);
    }
    std::size_t size = 0;
    const std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size), PQfreemem);
    // PQunescapeBytea returns null when it cannot allocate. The unique_ptr frees the buffer with
    // PQfreemem on every path.
    if (!bytes) {
        throw DatabaseError("out of memory reading a bytea value");
    }
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

bool PgStatement::columnIsNull(int column) const
{
    // With no current row, before the first step or after the last, every column counts as NULL.
    return m_result == nullptr || m_row < 0 || m_row >= m_rows ||
           PQgetisnull(m_result, m_row, column) != 0;
}

} // namespace zorvane::server
