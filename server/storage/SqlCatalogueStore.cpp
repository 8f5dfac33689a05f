// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/SqlCatalogueStore.h"

#include "server/storage/Connection.h"
#include "server/storage/PgConnection.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

/// A resource from columns id, name, size, hash.
StoredResource readResource(const Statement& statement)
{
    // Columns are read by position, so every query passed here must select id, name, size and hash
    // in that order; searchWords is left unset.
    StoredResource resource;
    resource.id = statement.columnInt(0);
    resource.name = statement.columnText(1);
    resource.size = statement.columnInt(2);
    resource.hash = statement.columnText(3);
    return resource;
}

/// The resources a kept statement yields; it is reset afterwards, so that it holds no
/// read snapshot with the connection.
std::vector<StoredResource> readResources(Statement& statement)
{
    std::vector<StoredResource> resources;
    // The catch resets the statement before rethrowing, so a failed step does not leave the kept
    // statement holding its read snapshot.
    try {
        while (statement.step()) {
            resources.push_back(readResource(statement));
        }
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return resources;
}

} // namespace

SqlCatalogueStore::SqlCatalogueStore(Connection& connection) : m_connection(connection)
{}

bool SqlCatalogueStore::remove(std::string_view hash, std::int64_t size, const EntryOf& entryOf)
{
    // The lookup, the index removal and the delete commit together, or with the caller's
    // transaction when one is open.
    TransactionUnlessOpen transaction(m_connection);
    auto found = m_connection.prepare(
        "SELECT id, name, search_words FROM resource WHERE hash = ?1 AND size = ?2");
    found.bindAll(hash, size);
    // No resource with that hash and size: nothing is removed and false is returned.
    if (!found.step()) {
        return false;
    }
    StoredResource resource;
    resource.id = found.columnInt(0);
    resource.name = found.columnText(1);
    resource.size = size;
    resource.hash = std::string(hash);
    // A NULL search_words means the resource was stored without words, so searchWords stays empty
    // and no index entry is removed.
    if (!found.columnIsNull(2)) {
        resource.searchWords = found.columnText(2);
    }
    // Reset before the writes, so the finished SELECT holds nothing while the same connection
    // changes the rows.
    found.reset();
    if (resource.searchWords) { // a resource stored without words has no index entry
        // entryOf rebuilds the entry from the stored row; removeEntry needs the weight and terms
        // as they were written.
        removeEntry(resource.id, entryOf(resource));
    }
    auto drop = m_connection.prepare("DELETE FROM resource WHERE id = ?1");
    drop.bind(1, resource.id);
    drop.run();
    transaction.commit();
    return true;
}

std::optional<StoredResource> SqlCatalogueStore::find(std::int64_t id) const
{
    auto statement =
        m_connection.prepare("SELECT id, name, size, hash FROM resource WHERE id = ?1");
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readResource(statement);
}

std::int64_t SqlCatalogueStore::count() const
{
    auto statement = m_connection.prepare("SELECT count(*) FROM resource");
    // count(*) always yields one row, so the step's result is not checked.
    statement.step();
    return statement.columnInt(0);
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqlCatalogueStore::idRange() const
{
    auto bounds = m_connection.prepare("SELECT min(id), max(id) FROM resource");
    // On an empty table min and max yield one row of NULLs; with ids 3, 7 and 9 the result is {3,
    // 9}.
    if (!bounds.step() || bounds.columnIsNull(0)) {
        return std::nullopt;
    }
    return std::pair{bounds.columnInt(0), bounds.columnInt(1)};
}

std::vector<StoredResource> SqlCatalogueStore::atOrAbove(std::int64_t id, std::int64_t limit) const
{
    auto& statement = m_connection.cached(
        "SELECT id, name, size, hash FROM resource WHERE id >= ?1 ORDER BY id LIMIT ?2");
    statement.bindAll(id, limit);
    return readResources(statement);
}

std::vector<StoredResource> SqlCatalogueStore::below(std::int64_t id, std::int64_t limit) const
{
    // Yields the lowest ids under `id`, not the nearest: with ids 1 to 10, id 8 and limit 3 it
    // returns 1, 2, 3.
    auto& statement = m_connection.cached(
        "SELECT id, name, size, hash FROM resource WHERE id < ?1 ORDER BY id LIMIT ?2");
    statement.bindAll(id, limit);
    return readResources(statement);
}

std::unique_ptr<CatalogueStore> makeCatalogueStore(Connection& connection)
{
    // The one place that tells the engines apart: the PostgreSQL store writes through
    // COPY, which only its own connection offers.
    if (auto* postgres = dynamic_cast<PgConnection*>(&connection)) {
        // The test is on the connection's dynamic type, so any other connection gets the SQLite
        // store.
        return std::make_unique<PgCatalogueStore>(*postgres);
    }
    return std::make_unique<SqliteCatalogueStore>(connection);
}

} // namespace zorvane::server
