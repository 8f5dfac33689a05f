// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One PostgreSQL statement: the SQL and its bound parameters, run on the first step();
// its rows are then read one by one. A statement with a name is prepared on the server at
// its first run, with the types of that run's parameters, and lives there as long as the
// connection; when its columns are all of types read here in binary form (numbers, text,
// bytes, true/false), its later runs ask for their results in that form, which spares
// turning numbers and bytes into text and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/Statement.h"

struct pg_conn;
struct pg_result;

namespace zorvane::server {

class PgConnection;

class PgStatement : public StatementBackend
{
public:
    PgStatement(PgConnection& connection, std::string_view sql, std::string name = {});
    ~PgStatement() override;
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void bind(int index, std::int64_t value) override;
    void bind(int index, std::string_view text) override;
    bool step() override;
    void reset() override;
    std::int64_t columnInt(int column) const override;
    std::string columnText(int column) const override;
    std::string columnBlob(int column) const override;
    bool columnIsNull(int column) const override;

private:
    struct Parameter
    {
        std::string text;
        unsigned int type = 0; ///< a type id of PostgreSQL
    };

    void setParameter(int index, Parameter parameter);
    void execute();
    /// Runs the statement in one round trip with `begin` (unless empty) before it and its
    /// preparation (when `prepare`): its result, or that of the first command that failed;
    /// null when the connection failed.
    pg_result* executePipelined(pg_conn* conn, const std::string& begin, bool prepare,
                                const std::vector<const char*>& values,
                                const std::vector<unsigned int>& types);
    void clearResult();

    PgConnection& m_connection;
    std::string m_sql;
    std::string m_name;
    bool m_prepared = false;
    bool m_binary = false; ///< results asked for in binary form
    std::vector<std::optional<Parameter>> m_parameters;
    pg_result* m_result = nullptr;
    int m_row = -1;
    int m_rows = 0;
};

} // namespace zorvane::server
