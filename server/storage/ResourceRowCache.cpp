// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/ResourceRowCache.h"

namespace zorvane::server {

ResourceRowCache::ResourceRowCache(std::size_t maxBytes) : m_rows(maxBytes)
{}

// Counts the entry's overhead plus the capacities of the name, the hash and the search words when
// present.
std::size_t ResourceRowCache::costOf(const StoredResource& row)
{
    return ByteBoundLru<std::int64_t, StoredResource>::kEntryOverhead + row.name.capacity() +
           row.hash.capacity() + (row.searchWords ? row.searchWords->capacity() : 0);
}

// An older version is refused; a newer one drops every row and becomes the version kept. Equal
// versions take and keep as they are.
bool ResourceRowCache::adopt(std::int64_t version)
{
    if (version < m_version) {
        return false;
    }
    if (version > m_version) {
        m_rows.clear();
        m_version = version;
    }
    return true;
}

void ResourceRowCache::lookup(std::int64_t version, const std::vector<std::int64_t>& ids,
                              std::unordered_map<std::int64_t, StoredResource>& found,
                              std::vector<std::int64_t>& missing)
{
    const std::lock_guard lock(m_mutex);
    // Unusable cache: every id counts as missing and as a miss, in the order given.
    if (m_rows.maxBytes() == 0 || !adopt(version)) {
        missing.insert(missing.end(), ids.begin(), ids.end());
        m_misses += ids.size();
        return;
    }
    for (const std::int64_t id : ids) {
        const StoredResource* kept = m_rows.find(id);
        if (kept == nullptr) {
            missing.push_back(id);
            ++m_misses;
            continue;
        }
        ++m_hits;
        // insert_or_assign replaces any row the caller already has in `found` under this id.
        found.insert_or_assign(id, *kept);
    }
}

void ResourceRowCache::keep(std::int64_t version, const StoredResource& row)
{
    // Cost computed outside the lock to keep the locked part short.
    const std::size_t bytes = costOf(row);
    const std::lock_guard lock(m_mutex);
    if (adopt(version)) {
        m_rows.keep(row.id, row, bytes);
    }
}

std::size_t ResourceRowCache::bytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_rows.bytes();
}

std::size_t ResourceRowCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_rows.size();
}

CacheUse ResourceRowCache::use() const
{
    const std::lock_guard lock(m_mutex);
    return {m_rows.size(), m_rows.bytes(), m_hits, m_misses};
}

} // namespace zorvane::server
