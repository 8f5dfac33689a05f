#pragma once

// A write transaction that rolls back unless commit() was called.

namespace zorvane::server {

class Connection;

class Transaction
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace zorvane::server
