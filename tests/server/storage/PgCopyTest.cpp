// SPDX-License-Identifier: GPL-3.0-or-later
// Bulk writes through PostgreSQL's COPY: values that the text format must escape, a copy
// refused in the middle, a copy abandoned by an exception, and the surrounding
// transaction. On the database of the PostgreSQL test cluster; skipped on SQLite runs.

#include "server/storage/PgCopy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgConnection.h"
#include "server/storage/Transaction.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// Rows are handed in this column order: key, text, bytea, then the checked number.
constexpr const char* kCopyItems = "COPY item(id, label, data, amount) FROM STDIN";

struct EscapeCase
{
    const char* label;
    std::string value;
    std::string escaped;
};

TEST(CopyTextTest, EscapesTheCharactersOfTheTextFormat)
{
    // Backslashes are doubled and tab, newline and carriage return become two-character escapes,
    // so "\N" and "\x..." stay text; multibyte bytes pass unchanged.
    const EscapeCase cases[] = {
        {"plain", "abc", "abc"},
        {"empty", "", ""},
        {"tab", "a\tb", "a\\tb"},
        {"newline", "a\nb", "a\\nb"},
        {"carriage_return", "a\r\n", "a\\r\\n"},
        {"backslash", "C:\\dir\\", "C:\\\\dir\\\\"},
        {"null_marker_as_text", "\\N", "\\\\N"},
        {"bytea_hex", "\\x0a1b", "\\\\x0a1b"},
        {"only_specials", "\\\t\n\r", "\\\\\\t\\n\\r"},
        {"multibyte", "星河\t✓", "星河\\t✓"},
    };
    for (const EscapeCase& c : cases) {
        // The prefix shows that appendCopyText appends to the string rather than replacing it.
        std::string out = "prefix|";
        appendCopyText(out, c.value);
        EXPECT_EQ(out, "prefix|" + c.escaped) << c.label;
    }
}

/// A table with a key, a text, a bytea and a checked number on a fresh PostgreSQL
/// database.
class PgCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The database is optional so SQLite runs skip before creating one.
        if (!TestDatabase::onPostgres()) {
            GTEST_SKIP() << "COPY is PostgreSQL's";
        }
        m_database.emplace();
        m_connection = std::make_unique<PgConnection>(m_database->address());
        // The CHECK on amount gives the refusal cases a constraint to break.
        m_connection->exec("CREATE TABLE item(id INTEGER PRIMARY KEY, label TEXT, data BYTEA, "
                           "amount INTEGER CHECK (amount >= 0))");
    }

    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value.
    std::int64_t count()
    {
        auto statement = m_connection->prepare("SELECT count(*) FROM item");
        EXPECT_TRUE(statement.step());
        return statement.columnInt(0);
    }

    /// The connection takes further commands and is fit to go back to a pool.
    void expectUsable()
    {
        // reusable() alone is not enough; the query below proves the connection has left copy mode
        // and answers commands.
        EXPECT_TRUE(m_connection->reusable());
        auto statement = m_connection->prepare("SELECT ?1 + 1");
        statement.bind(1, std::int64_t{41});
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnInt(0), 42);
    }

    std::optional<TestDatabase> m_database;
    std::unique_ptr<PgConnection> m_connection;
};

struct RoundTrip
{
    const char* label;
    std::optional<std::string> text;
};

// Repeats a piece holding "\N", a tab, "\.", CR LF and "\x41" until the value reaches 1 MiB; the
// last piece may pass that size.
std::string oneMegabyte()
{
    std::string value;
    const std::string piece = "星河\\N\t\\.\r\n\\x41 ";
    while (value.size() < 1024 * 1024) {
        value += piece;
    }
    return value;
}

// Lowercase hex, the same form as PostgreSQL's encode(data, 'hex'), so bytes compare as strings.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

TEST_F(PgCopyTest, HostileValuesComeBackExactly)
{
    // Each text case goes into label, with data null and amount 0.
    const RoundTrip cases[] = {
        {"plain", "abc"},
        {"empty", ""},
        {"null", std::nullopt},
        {"tab", "a\tb\t"},
        {"newline", "line 1\nline 2\n"},
        {"carriage_return", "a\r\nb\r"},
        {"backslashes", "C:\\dir\\file\\"},
        {"null_marker_as_text", "\\N"},
        {"end_of_data_marker", "\\."},
        {"end_of_data_marker_line", "\n\\.\n"},
        {"octal_escape_as_text", "\\101"},
        {"hex_escape_as_text", "\\x41"},
        {"quotes_and_separators", "a,\"b\",'c'|d;e"},
        {"multibyte", "星河的归途 ✓ 🚀 銀河"},
        {"one_megabyte", oneMegabyte()},
    };
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) {
        allBytes += static_cast<char>(byte);
    }
    // The empty blob, every byte value, the copy format's special characters, and 100,000 zero
    // bytes.
    const std::vector<std::string> blobs = {"", allBytes, "\\\t\n\r", std::string(100'000, '\0')};

    PgCopyIn copy(*m_connection, kCopyItems);
    std::int64_t id = 0;
    for (const RoundTrip& c : cases) {
        const std::string key = std::to_string(++id);
        // An absent text becomes a NULL label.
        copy.row({key, c.text ? PgCopyIn::Value(*c.text) : std::nullopt, std::nullopt, "0"});
    }
    for (const std::string& blob : blobs) {
        const std::string key = std::to_string(++id);
        // The value is bytea's hex input form, so the server decodes it back to the raw bytes.
        const std::string data = "\\x" + hex(blob);
        // The amount is null here, so the read below expects column 2 to be 1.
        copy.row({key, "blob", data, std::nullopt});
    }
    // 15 text cases plus 4 blobs make 19; rows() counts rows handed, finish() and changes() the
    // rows the server wrote.
    EXPECT_EQ(copy.rows(), id);
    EXPECT_EQ(copy.finish(), id);
    EXPECT_EQ(m_connection->changes(), id);

    // Amount's null test is cast to an integer so the blob rows can check it as 1.
    auto read = m_connection->prepare("SELECT label, encode(data, 'hex'), CAST(amount IS NULL AS "
                                      "INTEGER) FROM item WHERE id = ?1");
    id = 0;
    for (const RoundTrip& c : cases) {
        // Resetting before rebinding reuses one prepared statement for every row.
        read.reset();
        read.bind(1, ++id);
        ASSERT_TRUE(read.step()) << c.label;
        EXPECT_EQ(read.columnIsNull(0), !c.text) << c.label;
        if (c.text) {
            EXPECT_EQ(read.columnText(0), *c.text) << c.label;
        }
        // Text rows never set data.
        EXPECT_TRUE(read.columnIsNull(1)) << c.label;
    }
    for (const std::string& blob : blobs) {
        read.reset();
        read.bind(1, ++id);
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.columnText(1), hex(blob)) << "blob of " << blob.size() << " bytes";
        EXPECT_EQ(read.columnInt(2), 1);
    }
    expectUsable();
}

// Each 4-byte piece "a\<tab>b" escapes to 6 bytes, since the backslash and the tab each become
// two, so 48 MiB turns into 72 MiB.
TEST_F(PgCopyTest, AValueLongerThanOneMessageIsSentInPieces)
{
    // 48 MiB that escape to 72 MiB: more than one message carries.
    std::string value;
    value.reserve(48 * 1024 * 1024);
    while (value.size() < 48 * 1024 * 1024) {
        value += "a\\\tb";
    }
    PgCopyIn copy(*m_connection, kCopyItems);
    copy.row({"1", "before", std::nullopt, "1"});
    copy.row({"2", value, std::nullopt, "2"});
    copy.row({"3", "after", std::nullopt, "3"});
    EXPECT_EQ(copy.finish(), 3);
    auto read = m_connection->prepare("SELECT label FROM item ORDER BY id");
    for (const std::string& expected : {std::string("before"), value, std::string("after")}) {
        ASSERT_TRUE(read.step());
        // Compared with EXPECT_TRUE so a failure does not print 48 MiB of text.
        EXPECT_TRUE(read.columnText(0) == expected) << "a value of " << expected.size() << " bytes";
    }
}

struct RefusedRow
{
    const char* label;
    std::vector<PgCopyIn::Value> row;
    const char* message; ///< part of the server's refusal
};

TEST_F(PgCopyTest, ARowRefusedInTheMiddleThrowsAndWritesNothing)
{
    // The refused row comes after several chunks have gone and is followed by several
    // more: the refusal may show while sending or at the end.
    const RefusedRow cases[] = {
        {"duplicate_key", {"7", "again", std::nullopt, "1"}, "duplicate key"},
        {"check_violation", {"-1", "negative", std::nullopt, "-5"}, "check constraint"},
        {"not_a_number", {"-1", "x", std::nullopt, "12x"}, "invalid input syntax"},
        {"nul_byte", {"-1", std::string_view("a\0b", 3), std::nullopt, "1"}, "0x00"},
        {"invalid_utf8", {"-1", "\xff\xfe", std::nullopt, "1"}, "invalid byte sequence"},
        {"bad_bytea", {"-1", "x", "\\xZZ", "1"}, "invalid hexadecimal digit"},
        {"null_key", {std::nullopt, "x", std::nullopt, "1"}, "null value"},
    };
    for (const RefusedRow& c : cases) {
        SCOPED_TRACE(c.label);
        std::string message;
        try {
            PgCopyIn copy(*m_connection, kCopyItems);
            // 40,000 rows of 40-byte padding put many chunks on the wire before and after the bad
            // row.
            const std::string padding(40, 'p');
            for (int i = 0; i < 40'000; ++i) {
                if (i == 20'000) {
                    copy.row(c.row);
                }
                const std::string key = std::to_string(i);
                copy.row({key, padding, std::nullopt, key});
            }
            copy.finish();
        } catch (const DatabaseError& error) {
            message = error.what();
        }
        // If nothing was thrown the message is empty, the search fails and so does the test.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        expectUsable();
        // Zero rows means the padding rows before the bad one were undone as well.
        EXPECT_EQ(count(), 0);
    }

    // The next copy goes through.
    PgCopyIn copy(*m_connection, kCopyItems);
    copy.row({"1", "one", std::nullopt, "1"});
    EXPECT_EQ(copy.finish(), 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(PgCopyTest, ARowOfTheWrongWidthIsRefusedBeforeItIsSent)
{
    // Lowercase keywords and leading whitespace are accepted; the column list sets the width to
    // four.
    PgCopyIn copy(*m_connection, "\n  copy item(id, label, data, amount) from stdin");
    // A row of the wrong width throws but leaves the copy open for the right row that follows.
    EXPECT_THROW(copy.row({"1", "too few"}), DatabaseError);
    EXPECT_THROW(copy.row({"1", "too", "many", "values", "here"}), DatabaseError);
    copy.row({"1", "right", std::nullopt, "3"});
    EXPECT_EQ(copy.finish(), 1);
    // Once finished, the copy refuses both a second finish and further rows.
    EXPECT_THROW(copy.finish(), DatabaseError);
    EXPECT_THROW(copy.row({"2", "late", std::nullopt, "3"}), DatabaseError);
    EXPECT_EQ(count(), 1);
    expectUsable();
}

TEST_F(PgCopyTest, AStatementThatIsNoCopyFromStdinIsRefused)
{
    // Each is refused when the copy is built: a missing table or column, a statement that is not
    // COPY FROM STDIN, a malformed or empty one, and one with no space after COPY.
    const char* statements[] = {
        "COPY missing(id) FROM STDIN",
        "COPY item(id, nope) FROM STDIN",
        "SELECT 1",
        "COPY item TO STDOUT",
        "not sql",
        "",
        "COPYitem FROM STDIN",
        "DELETE FROM item",
    };
    // This row lets the count detect whether DELETE or any other statement took effect.
    m_connection->exec("INSERT INTO item(id, label) VALUES (1, 'present')");
    for (const char* sql : statements) {
        EXPECT_THROW(PgCopyIn copy(*m_connection, sql), DatabaseError) << sql;
        expectUsable();
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(PgCopyTest, ACopyAbandonedByAnExceptionLeavesNothingAndTheConnectionUsable)
{
    // Sends 30,000 rows, then throws without finish(), leaving the destructor to end the copy.
    const auto abandon = [&] {
        PgCopyIn copy(*m_connection, kCopyItems);
        for (int i = 0; i < 30'000; ++i) {
            const std::string key = std::to_string(i);
            copy.row({key, "abandoned", std::nullopt, key});
        }
        throw std::runtime_error("the caller gave up");
    };
    // Without a transaction of the caller's...
    EXPECT_THROW(abandon(), std::runtime_error);
    expectUsable();
    EXPECT_EQ(count(), 0);

    // ...and inside one, which can then only roll back.
    EXPECT_THROW(
        {
            Transaction transaction(*m_connection);
            abandon();
        },
        std::runtime_error);
    expectUsable();
    EXPECT_EQ(count(), 0);

    // Started and left without a row.
    {
        // Opened and destroyed without a row or finish().
        const PgCopyIn copy(*m_connection, kCopyItems);
    }
    expectUsable();
}

TEST_F(PgCopyTest, TheSurroundingTransactionDecidesWhetherTheRowsStay)
{
    const auto copyRows = [&](int first, int rows) {
        PgCopyIn copy(*m_connection, kCopyItems);
        for (int i = first; i < first + rows; ++i) {
            const std::string key = std::to_string(i);
            copy.row({key, "row " + key, std::nullopt, key});
        }
        return copy.finish();
    };
    {
        // A transaction left without commit() rolls back at the end of its scope; inside it, the
        // count already sees the copied rows.
        Transaction transaction(*m_connection);
        EXPECT_EQ(copyRows(0, 25'000), 25'000);
        EXPECT_EQ(count(), 25'000);
        // Rolled back when the transaction goes without commit().
    }
    expectUsable();
    EXPECT_EQ(count(), 0);
    {
        Transaction transaction(*m_connection);
        EXPECT_EQ(copyRows(0, 25'000), 25'000);
        // Two copies in one transaction are committed together.
        EXPECT_EQ(copyRows(25'000, 10), 10);
        transaction.commit();
    }
    EXPECT_EQ(count(), 25'010);
    auto sum = m_connection->prepare("SELECT sum(amount), max(label) FROM item");
    ASSERT_TRUE(sum.step());
    // The amounts are 0 to 25,009, whose sum is 25,010 × 25,009 / 2.
    EXPECT_EQ(sum.columnInt(0), 25'010LL * 25'009 / 2);
    // max compares text, so "row 9999" ranks above "row 25009" because '9' sorts after '2'.
    EXPECT_EQ(sum.columnText(1), "row 9999");
}

} // namespace
