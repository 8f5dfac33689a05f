// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The catalogue store on an SQL connection: the resources in one table, read alike on
// both engines; each engine keeps its own search index beside them. SQLite keeps a
// full-text table of terms under each resource's order key (see OrderKey.h); PostgreSQL
// keeps posting blocks (see PostgresSearchIndex.h).

#include "server/storage/CatalogueStore.h"

namespace zorvane::server {

class PgConnection;

class SqlCatalogueStore : public CatalogueStore
{
public:
    bool remove(std::string_view hash, std::int64_t size, const EntryOf& entryOf) override;
    std::optional<StoredResource> find(std::int64_t id) const override;
    std::int64_t count() const override;
    std::optional<std::pair<std::int64_t, std::int64_t>> idRange() const override;
    std::vector<StoredResource> atOrAbove(std::int64_t id, std::int64_t limit) const override;
    std::vector<StoredResource> below(std::int64_t id, std::int64_t limit) const override;

protected:
    explicit SqlCatalogueStore(Connection& connection);

    /// Takes the entry of resource `id` out of the index, in the caller's transaction.
    virtual void removeEntry(std::int64_t id, const SearchEntry& entry) = 0;

    Connection& connection() const { return m_connection; }

private:
    Connection& m_connection;
};

/// SQLite: the index is an FTS5 table written with each resource's search words.
class SqliteCatalogueStore final : public SqlCatalogueStore
{
public:
    explicit SqliteCatalogueStore(Connection& connection);

    std::int64_t add(const std::vector<NewResource>& resources, std::int64_t addedAt) override;
    std::unique_ptr<IndexSearch> search(std::vector<std::vector<std::string>> passTerms,
                                        std::size_t blockBound) const override;
    std::int64_t completeKeys(const EntryOf& entryOf, const Progress& progress,
                              std::int64_t batch) override;
    std::int64_t completeIndex(const EntryOf& entryOf, const Progress& progress,
                               std::int64_t batch) override;
    void compactIndex() override;

private:
    void removeEntry(std::int64_t id, const SearchEntry& entry) override;
    /// Stores the search words of resource `id` and writes its index entry.
    void storeEntry(std::int64_t id, const SearchEntry& entry);
};

/// PostgreSQL: a batch of resources is one statement, and its index entries one segment
/// of posting blocks written by COPY.
class PgCatalogueStore final : public SqlCatalogueStore
{
public:
    explicit PgCatalogueStore(PgConnection& connection);

    std::int64_t add(const std::vector<NewResource>& resources, std::int64_t addedAt) override;
    std::unique_ptr<IndexSearch> search(std::vector<std::vector<std::string>> passTerms,
                                        std::size_t blockBound) const override;
    std::int64_t completeKeys(const EntryOf& entryOf, const Progress& progress,
                              std::int64_t batch) override;
    std::int64_t completeIndex(const EntryOf& entryOf, const Progress& progress,
                               std::int64_t batch) override;
    void compactIndex() override;

private:
    void removeEntry(std::int64_t id, const SearchEntry& entry) override;

    PgConnection& m_postgres;
};

} // namespace zorvane::server
