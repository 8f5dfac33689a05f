#pragma once

// A write transaction that rolls back unless commit() was called.

#include <optional>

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

/// A transaction for work that must be atomic, unless the caller has one open already:
/// the work then commits or rolls back with the caller's.
class TransactionUnlessOpen
{
public:
    explicit TransactionUnlessOpen(Connection& connection);
    /// Commits the transaction it opened, if any.
    void commit();

private:
    std::optional<Transaction> m_transaction;
};

} // namespace zorvane::server
