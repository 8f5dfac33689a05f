// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Accounts.h"

#include <ctime>
#include <optional>

#include "server/domain/PasswordHash.h"

namespace zorvane::server {

Accounts::Accounts(Connection& connection) : m_store(makeAccountStore(connection))
{}

Accounts::AddOutcome Accounts::add(std::string_view name, std::string_view password)
{
    // The password is hashed before the insert, so a taken name still costs a full hash.
    const std::string hash = hashPassword(password);
    // A false from insert is read as the name being taken. The creation time is stored in unix
    // seconds.
    return m_store->insert(name, hash, static_cast<std::int64_t>(std::time(nullptr)))
               ? AddOutcome::Added
               : AddOutcome::NameTaken;
}

bool Accounts::verify(std::string_view name, std::string_view password) const
{
    const std::optional<std::string> hash = m_store->passwordHash(name);
    // A missing account returns false without hashing anything; verifyWithEqualWork avoids that
    // difference.
    return hash && verifyPassword(*hash, password);
}

bool Accounts::verifyWithEqualWork(std::string_view name, std::string_view password,
                                   const std::string& dummyHash) const
{
    const std::optional<std::string> hash = m_store->passwordHash(name);
    // verifyPassword runs in both cases, against dummyHash when there is no account. Its result
    // counts only when a stored hash exists, so matching the dummy never succeeds.
    const bool matches = verifyPassword(hash ? *hash : dummyHash, password);
    return hash && matches;
}

bool Accounts::exists(std::string_view name) const
{
    // An account exists exactly when a password hash is stored under the name.
    return m_store->passwordHash(name).has_value();
}

bool Accounts::changePassword(std::string_view name, std::string_view password)
{
    // The new password is hashed first; the store's false means no account had that name.
    return m_store->setPasswordHash(name, hashPassword(password));
}

bool Accounts::remove(std::string_view name)
{
    return m_store->remove(name);
}

void Accounts::recordLogin(std::string_view name, std::int64_t now)
{
    m_store->recordLogin(name, now);
}

std::vector<AccountRecord> Accounts::list() const
{
    return m_store->list();
}

std::int64_t Accounts::count() const
{
    return m_store->count();
}

} // namespace zorvane::server
