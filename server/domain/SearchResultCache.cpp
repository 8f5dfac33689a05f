// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/SearchResultCache.h"

#include <exception>
#include <utility>

namespace zorvane::server {

namespace {

/// What a kept list costs beyond its strings: its entry, map node and list node.
constexpr std::size_t kEntryOverhead = 256;

} // namespace

SearchResultCache::SearchResultCache(std::size_t maxBytes, double lifetimeSeconds)
    : m_maxBytes(maxBytes), m_lifetime(lifetimeSeconds)
{}

std::size_t SearchResultCache::costOf(const std::string& key, const SearchOutcome& outcome)
{
    std::size_t bytes = kEntryOverhead + 2 * key.capacity() + sizeof(SearchOutcome) +
                        outcome.resources.capacity() * sizeof(Resource);
    for (const Resource& resource : outcome.resources) {
        bytes += resource.link.name.capacity() + resource.link.hash.capacity();
    }
    return bytes;
}

SearchResultCache::Outcome SearchResultCache::get(const std::string& key, std::int64_t version,
                                                  double nowSeconds, const Search& search)
{
    if (m_maxBytes == 0) {
        return std::make_shared<const SearchOutcome>(search());
    }
    std::promise<Outcome> promise;
    {
        std::unique_lock lock(m_mutex);
        if (version > m_version) {
            // The catalogue changed: nothing kept is true any more.
            m_entries.clear();
            m_byUse.clear();
            m_bytes = 0;
            m_version = version;
        }
        if (version < m_version) {
            // Read before a change already seen (a connection behind the others): a list
            // found now would be out of date as soon as it was kept.
            lock.unlock();
            return std::make_shared<const SearchOutcome>(search());
        }
        const auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            Entry& entry = found->second;
            const bool searching = entry.bytes == 0;
            if (searching || nowSeconds - entry.storedAt < m_lifetime) {
                m_byUse.splice(m_byUse.begin(), m_byUse, entry.use);
                std::shared_future<Outcome> result = entry.result;
                lock.unlock();
                return result.get(); // waits while it is searched; rethrows its failure
            }
            drop(found);
        }
        m_byUse.push_front(key);
        m_entries.emplace(
            key, Entry{version, nowSeconds, 0, promise.get_future().share(), m_byUse.begin()});
    }

    // The search runs outside the lock; others asking for the key wait for its outcome.
    Outcome outcome;
    try {
        outcome = std::make_shared<const SearchOutcome>(search());
    } catch (...) {
        promise.set_exception(std::current_exception());
        const std::lock_guard lock(m_mutex);
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end() && entry->second.bytes == 0) {
            drop(entry);
        }
        throw;
    }
    promise.set_value(outcome);
    const std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(key);
    // The entry is gone when the catalogue changed meanwhile.
    if (entry != m_entries.end() && entry->second.bytes == 0 && entry->second.version == version) {
        const std::size_t bytes = costOf(key, *outcome);
        if (bytes > m_maxBytes) {
            drop(entry);
        } else {
            entry->second.bytes = bytes;
            m_bytes += bytes;
            shrink();
        }
    }
    return outcome;
}

void SearchResultCache::drop(std::unordered_map<std::string, Entry>::iterator entry)
{
    m_bytes -= entry->second.bytes;
    m_byUse.erase(entry->second.use);
    m_entries.erase(entry);
}

void SearchResultCache::shrink()
{
    // Lists still searched (0 bytes) cost nothing yet and stay; the oldest kept go.
    auto candidate = m_byUse.end();
    while (m_bytes > m_maxBytes && candidate != m_byUse.begin()) {
        --candidate;
        const auto entry = m_entries.find(*candidate);
        if (entry->second.bytes == 0) {
            continue;
        }
        const auto next = std::next(candidate);
        drop(entry);
        candidate = next;
    }
}

std::size_t SearchResultCache::bytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t SearchResultCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace zorvane::server
