// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/Connection.h"

#include "server/storage/PgConnection.h"
#include "server/storage/SqliteConnection.h"

namespace zorvane::server {

Statement& Connection::cached(const std::string& sql)
{
    // operator[] makes an empty slot for unseen SQL; each statement is owned through a unique_ptr,
    // so the returned reference stays valid when the map grows.
    auto& slot = m_cache[sql];
    if (!slot) {
        slot = std::make_unique<Statement>(prepareKept(sql));
    } else {
        // A statement found in the cache is reset before it is handed out again, so each caller
        // starts it from the beginning.
        slot->reset();
    }
    return *slot;
}

bool isPostgresAddress(std::string_view address)
{
    // A case-sensitive prefix test; any other address, ":memory:" included, is taken as an SQLite
    // path.
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string printableAddress(std::string_view address)
{
    std::string text(address);
    if (!isPostgresAddress(text)) {
        return text;
    }
    const std::size_t start = text.find("://") + 3;
    const std::size_t at = text.find('@', start);
    const std::size_t colon = text.find(':', start);
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
        text.replace(colon + 1, at - colon - 1, "***");
    }
    // Each password= value up to the next '&' or the end is masked: ?password=x&sslmode=require
    // becomes ?password=***&sslmode=require.
    for (std::size_t found = text.find("password="); found != std::string::npos;
         found = text.find("password=", found + 1)) {
        const std::size_t from = found + 9;
        const std::size_t end = text.find('&', from);
        text.replace(from, (end == std::string::npos ? text.size() : end) - from, "***");
    }
    return text;
}

std::unique_ptr<Connection> openConnection(const std::string& address)
{
    if (isPostgresAddress(address)) {
        return std::make_unique<PgConnection>(address);
    }
    return std::make_unique<SqliteConnection>(address);
}

} // namespace zorvane::server
