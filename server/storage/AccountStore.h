// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the forum accounts are kept: a name, the hash of its password, when it was made
// and when it last logged in. Names compare without regard to ASCII case, on every
// engine alike: "Alice" and "alice" are one account. The store keeps hashes only; it
// never sees a password.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

class Connection;

/// One account as the admin commands list it.
struct AccountRecord
{
    std::string name;
    std::int64_t createdAt = 0;              ///< unix seconds
    std::optional<std::int64_t> lastLoginAt; ///< unix seconds; none before the first login
};

class AccountStore
{
public:
    virtual ~AccountStore() = default;

    /// Adds an account; false when the name is taken.
    virtual bool insert(std::string_view name, std::string_view passwordHash,
                        std::int64_t createdAt) = 0;

    /// The password hash of the account, none when there is no such account.
    virtual std::optional<std::string> passwordHash(std::string_view name) const = 0;

    /// Replaces the password hash; false when there is no such account.
    virtual bool setPasswordHash(std::string_view name, std::string_view passwordHash) = 0;

    /// Deletes the account; false when there is no such account.
    virtual bool remove(std::string_view name) = 0;

    /// Notes a successful login at `at`.
    virtual void recordLogin(std::string_view name, std::int64_t at) = 0;

    /// Every account, by name as stored, in ascending order of creation.
    virtual std::vector<AccountRecord> list() const = 0;

    virtual std::int64_t count() const = 0;
};

/// The store for the connection's engine; it uses the connection while it lives.
std::unique_ptr<AccountStore> makeAccountStore(Connection& connection);

} // namespace zorvane::server
