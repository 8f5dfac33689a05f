// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Forum accounts: a name (unique without regard to ASCII case) and an Argon2id hash of
// the password. Passwords are never stored or returned in clear.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/AccountStore.h"

namespace zorvane::server {

class Connection;

class Accounts
{
public:
    enum class AddOutcome
    {
        Added,
        NameTaken,
    };

    explicit Accounts(Connection& connection);

    /// Adds an account; the caller has checked name and password (checkNewAccount).
    AddOutcome add(std::string_view name, std::string_view password);

    /// True when the account exists and the password matches.
    bool verify(std::string_view name, std::string_view password) const;

    /// As verify(), but a name without an account costs the same work as one with: the
    /// password is checked against `dummyHash` (makeDummyHash) and refused.
    bool verifyWithEqualWork(std::string_view name, std::string_view password,
                             const std::string& dummyHash) const;

    /// True when an account of that name exists.
    bool exists(std::string_view name) const;

    /// Gives the account a new password (checked by checkNewPassword); false when there
    /// is no such account.
    bool changePassword(std::string_view name, std::string_view password);

    /// Deletes the account; false when there is no such account.
    bool remove(std::string_view name);

    /// Notes a successful login of the account at `now` (unix seconds).
    void recordLogin(std::string_view name, std::int64_t now);

    /// Every account with its creation and last login, oldest first.
    std::vector<AccountRecord> list() const;
    std::int64_t count() const;

private:
    std::unique_ptr<AccountStore> m_store;
};

} // namespace zorvane::server
