#include "server/storage/SqliteTransaction.h"

#include "server/storage/SqliteConnection.h"

namespace zorvane::server {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : m_connection(connection)
{
    m_connection.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open) {
        try {
            m_connection.exec("ROLLBACK");
        } catch (...) {
            // Nothing to do: the connection rolls back on close anyway.
        }
    }
}

void SqliteTransaction::commit()
{
    m_connection.exec("COMMIT");
    m_open = false;
}

} // namespace zorvane::server
