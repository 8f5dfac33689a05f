// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/SqlAccountStore.h"

#include <utility>

#include "server/storage/Connection.h"

namespace zorvane::server {

// `nameMatches` is the WHERE condition on the account name, with the name bound as ?1; every query
// by name appends it.
SqlAccountStore::SqlAccountStore(Connection& connection, std::string nameMatches)
    : m_connection(connection), m_nameMatches(std::move(nameMatches))
{}

bool SqlAccountStore::insert(std::string_view name, std::string_view passwordHash,
                             std::int64_t createdAt)
{
    // A name already taken makes no row and no error, so changes() is 0 and insert returns false.
    auto statement = m_connection.prepare(
        "INSERT INTO account(name, password_hash, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT DO NOTHING");
    statement.bindAll(name, passwordHash, createdAt);
    statement.run();
    return m_connection.changes() == 1;
}

std::optional<std::string> SqlAccountStore::passwordHash(std::string_view name) const
{
    auto statement =
        m_connection.prepare("SELECT password_hash FROM account WHERE " + m_nameMatches);
    statement.bind(1, name);
    // No matching account gives nullopt; otherwise the first row's hash.
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.columnText(0);
}

bool SqlAccountStore::setPasswordHash(std::string_view name, std::string_view passwordHash)
{
    // bindAll binds the name to ?1, used inside `m_nameMatches`, and the hash to ?2.
    auto statement =
        m_connection.prepare("UPDATE account SET password_hash = ?2 WHERE " + m_nameMatches);
    statement.bindAll(name, passwordHash);
    statement.run();
    return m_connection.changes() > 0;
}

bool SqlAccountStore::remove(std::string_view name)
{
    auto statement = m_connection.prepare("DELETE FROM account WHERE " + m_nameMatches);
    statement.bind(1, name);
    statement.run();
    return m_connection.changes() > 0;
}

void SqlAccountStore::recordLogin(std::string_view name, std::int64_t at)
{
    // Nothing tells the caller whether any account matched; the changes count is not read.
    auto statement =
        m_connection.prepare("UPDATE account SET last_login_at = ?2 WHERE " + m_nameMatches);
    statement.bindAll(name, at);
    statement.run();
}

std::vector<AccountRecord> SqlAccountStore::list() const
{
    // Ordered by creation time, with id breaking ties, so accounts made in the same second keep a
    // stable order.
    auto statement = m_connection.prepare(
        "SELECT name, created_at, last_login_at FROM account ORDER BY created_at, id");
    std::vector<AccountRecord> accounts;
    while (statement.step()) {
        AccountRecord account;
        account.name = statement.columnText(0);
        account.createdAt = statement.columnInt(1);
        // A NULL last login leaves lastLoginAt unset.
        if (!statement.columnIsNull(2)) {
            account.lastLoginAt = statement.columnInt(2);
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

std::int64_t SqlAccountStore::count() const
{
    auto statement = m_connection.prepare("SELECT count(*) FROM account");
    // If no row comes back, the count is 0.
    return statement.step() ? statement.columnInt(0) : 0;
}

// Plain equality; in the SQLite layout account.name has COLLATE NOCASE, so this matches ASCII
// letters regardless of case.
SqliteAccountStore::SqliteAccountStore(Connection& connection)
    : SqlAccountStore(connection, "name = ?1")
{}

// Lowers only ASCII A to Z on both sides, so "Alice" matches "ALICE" as under NOCASE, while other
// letters must match exactly.
PgAccountStore::PgAccountStore(Connection& connection)
    : SqlAccountStore(connection, "translate(name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
                                  "'abcdefghijklmnopqrstuvwxyz') = translate(?1, "
                                  "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')")
{}

std::unique_ptr<AccountStore> makeAccountStore(Connection& connection)
{
    // Only the Postgres dialect gets the translate-based match; any other gets the SQLite store.
    if (connection.dialect() == Dialect::Postgres) {
        return std::make_unique<PgAccountStore>(connection);
    }
    return std::make_unique<SqliteAccountStore>(connection);
}

} // namespace zorvane::server
