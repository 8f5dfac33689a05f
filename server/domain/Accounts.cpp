// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Accounts.h"

#include <ctime>
#include <optional>

#include "server/domain/PasswordHash.h"
#include "server/storage/Connection.h"

namespace zorvane::server {

Accounts::Accounts(Connection& connection) : m_connection(connection)
{}

Accounts::AddOutcome Accounts::add(std::string_view name, std::string_view password)
{
    const std::string hash = hashPassword(password);
    auto statement = m_connection.prepare(
        "INSERT INTO account(name, password_hash, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT DO NOTHING");
    statement.bindAll(name, hash, static_cast<std::int64_t>(std::time(nullptr)));
    statement.run();
    return m_connection.changes() == 1 ? AddOutcome::Added : AddOutcome::NameTaken;
}

bool Accounts::verify(std::string_view name, std::string_view password) const
{
    const std::optional<std::string> hash = storedHash(name);
    return hash && verifyPassword(*hash, password);
}

bool Accounts::verifyWithEqualWork(std::string_view name, std::string_view password,
                                   const std::string& dummyHash) const
{
    const std::optional<std::string> hash = storedHash(name);
    const bool matches = verifyPassword(hash ? *hash : dummyHash, password);
    return hash && matches;
}

std::optional<std::string> Accounts::storedHash(std::string_view name) const
{
    // SQLite compares the name column without regard to ASCII case (NOCASE); PostgreSQL
    // through the same folding, which its unique index holds.
    auto statement = m_connection.prepare(
        m_connection.dialect() == Dialect::Postgres
            ? "SELECT password_hash FROM account WHERE translate(name, "
              "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') = translate(?1, "
              "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"
            : "SELECT password_hash FROM account WHERE name = ?1");
    statement.bind(1, name);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.columnText(0);
}

} // namespace zorvane::server
