#include "server/storage/Connection.h"

#include "server/storage/PgConnection.h"
#include "server/storage/SqliteConnection.h"

namespace zorvane::server {

Statement& Connection::cached(const std::string& sql)
{
    auto& slot = m_cache[sql];
    if (!slot) {
        slot = std::make_unique<Statement>(prepare(sql));
    } else {
        slot->reset();
    }
    return *slot;
}

bool isPostgresAddress(std::string_view address)
{
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::unique_ptr<Connection> openConnection(const std::string& address)
{
    if (isPostgresAddress(address)) {
        return std::make_unique<PgConnection>(address);
    }
    return std::make_unique<SqliteConnection>(address);
}

} // namespace zorvane::server
