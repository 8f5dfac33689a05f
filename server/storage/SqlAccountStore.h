// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The account store on an SQL connection; each engine says how a stored name is
// compared with a given one without regard to ASCII case.

#include <string>

#include "server/storage/AccountStore.h"

namespace zorvane::server {

class SqlAccountStore : public AccountStore
{
public:
    bool insert(std::string_view name, std::string_view passwordHash,
                std::int64_t createdAt) override;
    std::optional<std::string> passwordHash(std::string_view name) const override;
    bool setPasswordHash(std::string_view name, std::string_view passwordHash) override;
    bool remove(std::string_view name) override;
    void recordLogin(std::string_view name, std::int64_t at) override;
    std::vector<AccountRecord> list() const override;
    std::int64_t count() const override;

protected:
    /// `nameMatches`: an SQL condition true when the column name equals parameter ?1
    /// without regard to ASCII case.
    SqlAccountStore(Connection& connection, std::string nameMatches);

private:
    Connection& m_connection;
    const std::string m_nameMatches;
};

/// SQLite: the name column's NOCASE collation folds ASCII case.
class SqliteAccountStore final : public SqlAccountStore
{
public:
    explicit SqliteAccountStore(Connection& connection);
};

/// PostgreSQL: the same folding as the unique index on the names.
class PgAccountStore final : public SqlAccountStore
{
public:
    explicit PgAccountStore(Connection& connection);
};

} // namespace zorvane::server
