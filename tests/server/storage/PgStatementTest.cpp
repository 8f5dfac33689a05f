// SPDX-License-Identifier: GPL-3.0-or-later
// Values read through PostgreSQL statements: a kept statement's first run comes back as
// text, its later runs in binary form when its columns allow; every run reads the same
// numbers, text and bytes as a one-off statement does. On the database of the PostgreSQL
// test cluster; skipped on SQLite runs.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/storage/PgConnection.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

struct Column
{
    const char* label;
    const char* sql; ///< one expression of the select list
    bool null = false;
    std::int64_t number = 0;
    std::string text;
    std::string bytes; ///< columnBlob
};

/// What one row's column reads as.
struct Read
{
    bool null;
    std::int64_t number;
    std::string text;
    std::string bytes;

    bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* out)
{
    *out << (read.null ? "null " : "") << read.number << " \"" << read.text << "\" ("
         << read.bytes.size() << " bytes)";
}

std::vector<Read> readRow(Statement& statement, std::size_t columns)
{
    std::vector<Read> row;
    EXPECT_TRUE(statement.step());
    for (std::size_t i = 0; i < columns; ++i) {
        const int c = static_cast<int>(i);
        row.push_back({statement.columnIsNull(c), statement.columnInt(c), statement.columnText(c),
                       statement.columnBlob(c)});
    }
    EXPECT_FALSE(statement.step());
    return row;
}

void expectColumns(const std::vector<Column>& columns)
{
    if (!TestDatabase::onPostgres()) {
        GTEST_SKIP() << "statements of the PostgreSQL wrapper";
    }
    const TestDatabase database;
    PgConnection connection(database.address());
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + std::string(columns[i].sql);
    }
    auto once = connection.prepare(sql);
    const std::vector<Read> oneOff = readRow(once, columns.size());
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("kept statement, run " + std::to_string(run));
        EXPECT_EQ(readRow(connection.cached(sql), columns.size()), oneOff);
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(oneOff[i].null, c.null);
        EXPECT_EQ(oneOff[i].number, c.number);
        EXPECT_EQ(oneOff[i].text, c.text);
        EXPECT_EQ(oneOff[i].bytes, c.bytes);
    }
}

const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PgStatementTest, KeptStatementsReadNumbersTextAndBytesAsOneOffOnesDo)
{
    // All of types read in binary form: the kept statement's later runs use it.
    expectColumns({
        {"bigint_min", "CAST(-9223372036854775808 AS BIGINT)", false, kMin, "-9223372036854775808",
         "-9223372036854775808"},
        {"bigint_max", "CAST(9223372036854775807 AS BIGINT)", false, kMax, "9223372036854775807",
         "9223372036854775807"},
        {"bigint_minus_one", "CAST(-1 AS BIGINT)", false, -1, "-1", "-1"},
        {"integer", "CAST(-70000 AS INTEGER)", false, -70000, "-70000", "-70000"},
        {"smallint", "CAST(-2 AS SMALLINT)", false, -2, "-2", "-2"},
        {"true", "true", false, 1, "t", "t"},
        {"false", "false", false, 0, "f", "f"},
        {"text", "CAST('星河 42' AS TEXT)", false, 0, "星河 42", "星河 42"},
        {"text_of_digits", "CAST('17' AS TEXT)", false, 17, "17", "17"},
        {"empty_text", "CAST('' AS TEXT)", false, 0, "", ""},
        {"varchar", "CAST('abc' AS VARCHAR(5))", false, 0, "abc", "abc"},
        {"bytea", "CAST('\\x00ff7f80' AS BYTEA)", false, 0, "\\x00ff7f80",
         std::string("\0\xff\x7f\x80", 4)},
        {"empty_bytea", "CAST('' AS BYTEA)", false, 0, "\\x", ""},
        {"null_bigint", "CAST(NULL AS BIGINT)", true, 0, "", ""},
        {"null_bytea", "CAST(NULL AS BYTEA)", true, 0, "", ""},
    });
}

TEST(PgStatementTest, OtherTypesKeepTheirTextForm)
{
    // A column of another type keeps the whole statement in text form.
    expectColumns({
        {"numeric", "CAST(1.50 AS NUMERIC(4, 2))", false, 1, "1.50", "1.50"},
        {"bigint_beside_it", "CAST(12 AS BIGINT)", false, 12, "12", "12"},
        {"bytea_beside_it", "CAST('\\x0a' AS BYTEA)", false, 0, "\\x0a", "\n"},
    });
}

} // namespace
