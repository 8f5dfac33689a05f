// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bookkeeping of a cache bounded in bytes: values by key, each counted as the bytes
// its owner says, the least recently used dropped first when a new one would not fit.
// Not thread-safe: the cache that holds it locks around every call.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace zorvane::server {

/// What a cache holds now, and the look-ups asked of it since it was made.
struct CacheUse
{
    std::size_t entries = 0;
    std::size_t bytes = 0;
    std::uint64_t hits = 0;   ///< values given
    std::uint64_t misses = 0; ///< values asked for and not kept
};

template <typename Key, typename Value> class ByteBoundLru
{
public:
    explicit ByteBoundLru(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    std::size_t maxBytes() const { return m_maxBytes; }
    std::size_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_entries.size(); }

    /// The value kept for `key`, now the most recently used; null when none is.
    const Value* find(const Key& key)
    {
        const auto kept = m_entries.find(key);
        if (kept == m_entries.end()) {
            return nullptr;
        }
        m_byUse.splice(m_byUse.begin(), m_byUse, kept->second.use);
        return &kept->second.value;
    }

    /// Keeps `value` for `key` as `bytes`, dropping the least recently used values until
    /// it fits; nothing when it alone exceeds the bound or `key` is kept already.
    void keep(const Key& key, Value value, std::size_t bytes)
    {
        if (bytes > m_maxBytes || m_entries.count(key) != 0) {
            return;
        }
        while (m_bytes + bytes > m_maxBytes && !m_byUse.empty()) {
            const auto oldest = m_entries.find(m_byUse.back());
            m_bytes -= oldest->second.bytes;
            m_entries.erase(oldest);
            m_byUse.pop_back();
        }
        m_byUse.push_front(key);
        m_entries.emplace(key, Entry{std::move(value), bytes, m_byUse.begin()});
        m_bytes += bytes;
    }

    void clear()
    {
        m_entries.clear();
        m_byUse.clear();
        m_bytes = 0;
    }

    /// The memory of an entry besides what its value owns: the entry, its place in the
    /// map and in the use list.
    static constexpr std::size_t kEntryOverhead = sizeof(Value) + sizeof(Key) * 2 + 96;

private:
    struct Entry
    {
        Value value;
        std::size_t bytes = 0;
        typename std::list<Key>::iterator use;
    };

    const std::size_t m_maxBytes;
    std::unordered_map<Key, Entry> m_entries;
    std::list<Key> m_byUse; ///< keys, most recently used first
    std::size_t m_bytes = 0;
};

} // namespace zorvane::server
