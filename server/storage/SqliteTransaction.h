#pragma once

// A write transaction (BEGIN IMMEDIATE) that rolls back unless commit() was called.

namespace zorvane::server {

class SqliteConnection;

class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& m_connection;
    bool m_open = true;
};

} // namespace zorvane::server
