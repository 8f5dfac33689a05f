// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Forum accounts: a name (unique without regard to ASCII case) and an Argon2id hash of
// the password. Passwords are never stored or returned in clear.

#include <optional>
#include <string>
#include <string_view>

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

private:
    std::optional<std::string> storedHash(std::string_view name) const;

    Connection& m_connection;
};

} // namespace zorvane::server
