// SPDX-License-Identifier: GPL-3.0-or-later
// Transactions on PostgreSQL, which spare round trips: the BEGIN goes with the first
// command, a ROLLBACK is not waited for. Whatever the first command is, the transaction
// commits or rolls back as written, errors are the server's own, and the connection is fit
// for the next borrower. On the database of the PostgreSQL test cluster; skipped on SQLite
// runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "server/storage/DatabaseError.h"
#include "server/storage/PgConnection.h"
#include "server/storage/PgCopy.h"
#include "server/storage/Transaction.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// Fixture for each test: a fresh test database with an item table whose CHECK refuses negative
// amounts. m_connection runs the transactions under test, and m_other sees only what has been
// committed.
class PgTransactionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::onPostgres()) {
            GTEST_SKIP() << "the transactions of the PostgreSQL wrapper";
        }
        // The database is made only after the skip check, so SQLite runs create none.
        m_database.emplace();
        m_connection = std::make_unique<PgConnection>(m_database->address());
        m_other = std::make_unique<PgConnection>(m_database->address());
        m_connection->exec("CREATE TABLE item(id INTEGER PRIMARY KEY, amount INTEGER CHECK "
                           "(amount >= 0))");
    }

    /// Rows of the table as another connection sees them.
    std::int64_t committedRows()
    {
        // Counted on m_other, so rows that m_connection wrote in a transaction it has not yet
        // committed count as zero.
        auto statement = m_other->prepare("SELECT count(*) FROM item");
        EXPECT_TRUE(statement.step());
        return statement.columnInt(0);
    }

    /// The connection is out of any transaction, fit for a pool, and takes commands.
    void expectUsable(Connection& connection)
    {
        EXPECT_FALSE(connection.inTransaction());
        EXPECT_TRUE(connection.reusable());
        // A real round trip after the flag checks: 41 bound to ?1 must come back as 42, which
        // fails or throws if the connection is not ready for the next command.
        auto statement = connection.prepare("SELECT ?1 + 1");
        statement.bind(1, std::int64_t{41});
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnInt(0), 42);
    }

    std::optional<TestDatabase> m_database;
    std::unique_ptr<PgConnection> m_connection;
    std::unique_ptr<PgConnection> m_other;
};

// One way of sending the first command of a transaction, with a label for the trace; each write
// inserts the same row (1, 1).
struct FirstCommand
{
    const char* label;
    std::function<void(PgConnection&)> write;
};

TEST_F(PgTransactionTest, TheTransactionDecidesWhateverItsFirstCommandIs)
{
    // The four ways are a one-off prepared statement, a statement the connection keeps, plain
    // exec, and a COPY stream.
    const FirstCommand cases[] = {
        {"statement", [](PgConnection& c) { c.prepare("INSERT INTO item VALUES (1, 1)").run(); }},
        {"kept_statement",
         [](PgConnection& c) { c.cached("INSERT INTO item VALUES (1, 1)").run(); }},
        {"exec", [](PgConnection& c) { c.exec("INSERT INTO item VALUES (1, 1)"); }},
        {"copy",
         [](PgConnection& c) {
             PgCopyIn copy(c, "COPY item(id, amount) FROM STDIN");
             copy.row({"1", "1"});
             copy.finish();
         }},
    };
    for (const FirstCommand& c : cases) {
        // Each way is run once rolled back and once committed, eight runs in all.
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (commit ? " committed" : " rolled back"));
            // Run outside any transaction, so each run starts from an empty table.
            m_connection->exec("DELETE FROM item");
            {
                Transaction transaction(*m_connection);
                // The connection reports a transaction even before any command has gone to the
                // server.
                EXPECT_TRUE(m_connection->inTransaction());
                c.write(*m_connection);
                EXPECT_TRUE(m_connection->inTransaction());
                EXPECT_EQ(committedRows(), 0);
                // Without commit, leaving the scope destroys the transaction, which rolls back:
                // zero rows are expected afterwards, and one after a commit.
                if (commit) {
                    transaction.commit();
                }
            }
            expectUsable(*m_connection);
            EXPECT_EQ(committedRows(), commit ? 1 : 0);
        }
    }
}

TEST_F(PgTransactionTest, ATransactionThatRanNothingEndsCleanly)
{
    for (const bool commit : {false, true}) {
        {
            // A BEGIN with its own text, followed by no command at all; both endings must leave
            // the connection usable.
            Transaction transaction(*m_connection, "BEGIN ISOLATION LEVEL REPEATABLE READ");
            EXPECT_TRUE(m_connection->inTransaction());
            EXPECT_FALSE(m_connection->reusable()); // a transaction is still open
            if (commit) {
                transaction.commit();
            }
        }
        expectUsable(*m_connection);
    }
}

TEST_F(PgTransactionTest, AReadSnapshotHoldsFromItsFirstStatement)
{
    m_connection->exec("INSERT INTO item VALUES (1, 1)");
    // A read-only repeatable-read snapshot; the first count, which finds 1 row, fixes what this
    // transaction sees.
    const TransactionUnlessOpen snapshot(*m_connection,
                                         "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    auto& count = m_connection->cached("SELECT count(*) FROM item");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 1);
    // Committed by the other connection after the snapshot was taken, so the second count still
    // finds 1.
    m_other->exec("INSERT INTO item VALUES (2, 2)");
    auto& again = m_connection->cached("SELECT count(*) FROM item");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.columnInt(0), 1);
    // The transaction is READ ONLY, so the server refuses the insert and it surfaces as a
    // DatabaseError.
    EXPECT_THROW(m_connection->exec("INSERT INTO item VALUES (3, 3)"), DatabaseError);
}

// A failing case: the BEGIN text to open the transaction with, the command to run, and a part of
// the expected error text.
struct Failure
{
    const char* label;
    const char* begin;
    std::function<void(PgConnection&)> run;
    const char* message; ///< part of the error expected
};

TEST_F(PgTransactionTest, AFirstCommandThatFailsTellsItsOwnError)
{
    // The amount -1 breaks the CHECK, which PostgreSQL names item_amount_check.
    const auto insertBad = [](PgConnection& c) {
        c.prepare("INSERT INTO item VALUES (1, -1)").run();
    };
    // In the last two cases the server refuses the BEGIN itself, so the error expected is that
    // syntax error, whatever command follows.
    const Failure cases[] = {
        {"statement", "BEGIN", insertBad, "item_amount_check"},
        {"kept_statement_not_prepared_yet", "BEGIN",
         [](PgConnection& c) { c.cached("SELECT amount FROM no_such_table").step(); },
         "no_such_table"},
        {"exec", "BEGIN", [](PgConnection& c) { c.exec("INSERT INTO item VALUES (1, -1)"); },
         "item_amount_check"},
        {"refused_begin", "BEGIN ISOLATION LEVEL NO_SUCH_LEVEL", insertBad, "syntax error"},
        {"refused_begin_then_exec", "BEGIN ISOLATION LEVEL NO_SUCH_LEVEL",
         [](PgConnection& c) { c.exec("INSERT INTO item VALUES (1, 1)"); }, "syntax error"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.label);
        // commit is reached only if nothing threw; ADD_FAILURE marks a case that raised no error.
        try {
            Transaction transaction(*m_connection, c.begin);
            c.run(*m_connection);
            transaction.commit();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        // Whether the BEGIN or the command failed, the connection must end outside any transaction
        // with nothing committed.
        expectUsable(*m_connection);
        EXPECT_EQ(committedRows(), 0);
    }
}

TEST_F(PgTransactionTest, AKeptStatementServesTransactionAfterTransaction)
{
    // Three transactions reuse one kept statement; id 2 is rolled back, so ids 1 and 3 commit,
    // giving 2 rows.
    for (std::int64_t id = 1; id <= 3; ++id) {
        Transaction transaction(*m_connection);
        auto& insert = m_connection->cached("INSERT INTO item VALUES (?1, ?1)");
        insert.bind(1, id);
        insert.run();
        EXPECT_EQ(m_connection->changes(), 1);
        if (id != 2) {
            transaction.commit();
        }
    }
    EXPECT_EQ(committedRows(), 2);
    expectUsable(*m_connection);
}

TEST_F(PgTransactionTest, ARolledBackWriterReleasesWhatItHeld)
{
    {
        // The exclusive lock and the row are both discarded when the scope ends without commit.
        Transaction transaction(*m_connection);
        m_connection->exec("LOCK TABLE item IN ACCESS EXCLUSIVE MODE");
        m_connection->exec("INSERT INTO item VALUES (1, 1)");
    }
    // The rollback may still be on its way: the other connection waits for the lock
    // (up to its lock time-out), then finds the table empty.
    m_other->exec("BEGIN");
    // Blocks until the rollback has released the lock.
    m_other->exec("LOCK TABLE item IN ACCESS EXCLUSIVE MODE");
    // Succeeds only if the rolled-back row (1, 1) is gone, since id is the primary key.
    m_other->exec("INSERT INTO item VALUES (1, 2)");
    m_other->exec("COMMIT");
    expectUsable(*m_connection);
    auto amount = m_connection->prepare("SELECT amount FROM item WHERE id = 1");
    ASSERT_TRUE(amount.step());
    // Amount 2 shows that the surviving row is the one m_other wrote.
    EXPECT_EQ(amount.columnInt(0), 2);
}

} // namespace
