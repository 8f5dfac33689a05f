// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Resource rows kept in memory, by id, for the searches of one server: on PostgreSQL,
// reading a search's candidate rows is most of what the database does for it, and the
// rows of popular keywords come back search after search.
//
// Every row kept belongs to the catalogue version it was read at (CatalogueVersion.h).
// Equal versions mean the same rows, since every change to the resources moves the
// version in the change's own transaction: a search reading at the version the rows were
// kept at may take them as they are. A search at a newer version drops them all and keeps
// its own; one at an older version (a snapshot taken before a change that another search
// has seen already) neither takes nor keeps any.
//
// Bounded in memory: the rows used least recently go first. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/storage/ByteBoundLru.h"
#include "server/storage/CatalogueStore.h"

namespace zorvane::server {

class ResourceRowCache
{
public:
    /// `maxBytes` 0 keeps nothing.
    explicit ResourceRowCache(std::size_t maxBytes);

    /// The rows of `ids` kept for catalogue `version`, added to `found` by id; the ids of
    /// the others appended to `missing`, in the order of `ids`.
    void lookup(std::int64_t version, const std::vector<std::int64_t>& ids,
                std::unordered_map<std::int64_t, StoredResource>& found,
                std::vector<std::int64_t>& missing);

    /// Keeps `row`, read at catalogue `version`.
    void keep(std::int64_t version, const StoredResource& row);

    /// Memory taken by the rows kept, as counted against the bound.
    std::size_t bytes() const;
    /// Number of rows kept.
    std::size_t size() const;

    /// What the cache holds now (entries: rows), and the rows asked of it since it was
    /// made (a hit a row given, a miss a row asked for and not given).
    CacheUse use() const;

    /// The memory a row is counted as.
    static std::size_t costOf(const StoredResource& row);

private:
    /// Whether rows of `version` may be taken and kept, dropping every row of an older
    /// version first; the caller holds m_mutex.
    bool adopt(std::int64_t version);

    mutable std::mutex m_mutex;
    ByteBoundLru<std::int64_t, StoredResource> m_rows;
    std::uint64_t m_hits = 0;
    std::uint64_t m_misses = 0;
    std::int64_t m_version = -1; ///< the version of the rows kept; the newest seen
};

} // namespace zorvane::server
