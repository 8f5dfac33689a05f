// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A transaction that rolls back unless commit() was called: a write transaction, or one
// opened by another statement (such as a read-only snapshot).

#include <optional>
#include <string_view>

namespace zorvane::server {

class Connection;

class Transaction
{
public:
    /// Opens a write transaction (Connection::beginWrite).
    explicit Transaction(Connection& connection);
    /// Opens the transaction with `begin`, e.g. "BEGIN ISOLATION LEVEL ... READ ONLY".
    Transaction(Connection& connection, std::string_view begin);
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
    TransactionUnlessOpen(Connection& connection, std::string_view begin);
    /// Commits the transaction it opened, if any.
    void commit();

private:
    std::optional<Transaction> m_transaction;
};

} // namespace zorvane::server
