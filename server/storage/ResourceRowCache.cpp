// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/ResourceRowCache.h"

namespace zorvane::server {

ResourceRowCache::ResourceRowCache(std::size_t maxBytes) : m_maxBytes(maxBytes)
{}

std::size_t ResourceRowCache::costOf(const StoredResource& row)
{
    // The entry, its place in the map and in the use list, and the texts it owns.
    constexpr std::size_t kOverhead = sizeof(Entry) + 64;
    return kOverhead + row.name.capacity() + row.hash.capacity() +
           (row.searchWords ? row.searchWords->capacity() : 0);
}

bool ResourceRowCache::adopt(std::int64_t version)
{
    if (version < m_version) {
        return false;
    }
    if (version > m_version) {
        m_rows.clear();
        m_byUse.clear();
        m_bytes = 0;
        m_version = version;
    }
    return true;
}

void ResourceRowCache::lookup(std::int64_t version, const std::vector<std::int64_t>& ids,
                              std::unordered_map<std::int64_t, StoredResource>& found,
                              std::vector<std::int64_t>& missing)
{
    const std::lock_guard lock(m_mutex);
    if (m_maxBytes == 0 || !adopt(version)) {
        missing.insert(missing.end(), ids.begin(), ids.end());
        m_misses += ids.size();
        return;
    }
    for (const std::int64_t id : ids) {
        const auto kept = m_rows.find(id);
        if (kept == m_rows.end()) {
            missing.push_back(id);
            ++m_misses;
            continue;
        }
        ++m_hits;
        m_byUse.splice(m_byUse.begin(), m_byUse, kept->second.use);
        found.insert_or_assign(id, kept->second.row);
    }
}

void ResourceRowCache::keep(std::int64_t version, const StoredResource& row)
{
    const std::size_t bytes = costOf(row);
    const std::lock_guard lock(m_mutex);
    if (bytes > m_maxBytes || !adopt(version) || m_rows.count(row.id) != 0) {
        return;
    }
    while (m_bytes + bytes > m_maxBytes && !m_byUse.empty()) {
        const auto oldest = m_rows.find(m_byUse.back());
        m_bytes -= oldest->second.bytes;
        m_rows.erase(oldest);
        m_byUse.pop_back();
    }
    m_byUse.push_front(row.id);
    m_rows.emplace(row.id, Entry{row, bytes, m_byUse.begin()});
    m_bytes += bytes;
}

std::size_t ResourceRowCache::bytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t ResourceRowCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_rows.size();
}

ResourceRowCache::Use ResourceRowCache::use() const
{
    const std::lock_guard lock(m_mutex);
    return {m_rows.size(), m_bytes, m_hits, m_misses};
}

} // namespace zorvane::server
