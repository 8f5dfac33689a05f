// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/CatalogueVersion.h"

#include "server/storage/Connection.h"

namespace zorvane::server {

std::int64_t catalogueVersion(Connection& connection)
{
    auto& read = connection.cached("SELECT version FROM catalogue_change");
    // No row reads as version 0.
    const std::int64_t version = read.step() ? read.columnInt(0) : 0;
    // Reset so the cached statement is done with before the next caller asks for the same SQL.
    read.reset();
    return version;
}

} // namespace zorvane::server
