// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/Transaction.h"

#include "server/storage/Connection.h"

namespace zorvane::server {

// beginWrite gives the engine's opening text, "BEGIN IMMEDIATE" on SQLite, which takes the write
// lock at once.
Transaction::Transaction(Connection& connection) : Transaction(connection, connection.beginWrite())
{}

Transaction::Transaction(Connection& connection, std::string_view begin) : m_connection(connection)
{
    m_connection.exec(begin);
}

Transaction::~Transaction()
{
    // A destructor must not throw, so a failed rollback is swallowed.
    if (m_open) {
        try {
            m_connection.exec("ROLLBACK");
        } catch (...) {
            // Nothing to do: the engine rolls back when the connection closes.
        }
    }
}

void Transaction::commit()
{
    m_connection.exec("COMMIT");
    // m_open is cleared only after COMMIT succeeds; a failed commit is rolled back when the object
    // goes.
    m_open = false;
}

TransactionUnlessOpen::TransactionUnlessOpen(Connection& connection)
    : TransactionUnlessOpen(connection, connection.beginWrite())
{}

TransactionUnlessOpen::TransactionUnlessOpen(Connection& connection, std::string_view begin)
{
    // With a transaction already open no BEGIN is issued, and commit() does nothing, so the work
    // joins the caller's.
    if (!connection.inTransaction()) {
        m_transaction.emplace(connection, begin);
    }
}

void TransactionUnlessOpen::commit()
{
    if (m_transaction) {
        m_transaction->commit();
    }
}

} // namespace zorvane::server
