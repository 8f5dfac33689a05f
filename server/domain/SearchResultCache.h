// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ranked results of recently searched keywords, kept so that the pages of one search
// are slices of one result list instead of a search each. Bounded in memory (the least
// recently used lists go first), each list kept for a lifetime (a minute) and only for
// the catalogue version it was found at: a change to the catalogue drops them all.
// Callers asking for a list being searched meanwhile wait for that search instead of
// running their own. Thread-safe.

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/domain/Catalogue.h"

namespace zorvane::server {

class SearchResultCache
{
public:
    using Outcome = std::shared_ptr<const SearchOutcome>;
    using Search = std::function<SearchOutcome()>;

    /// `maxBytes` 0 keeps nothing: every call searches.
    explicit SearchResultCache(std::size_t maxBytes, double lifetimeSeconds = 60);

    /// The results for `key` (the search's keyword keys) at catalogue `version`, at
    /// `nowSeconds` (a steady clock): those kept when younger than the lifetime and found
    /// at that version, else the outcome of `search`, which is then kept. An exception of
    /// `search` reaches every caller waiting for it, and nothing is kept.
    Outcome get(const std::string& key, std::int64_t version, double nowSeconds,
                const Search& search);

    /// Memory taken by the lists kept, as counted against the bound.
    std::size_t bytes() const;
    /// Number of lists kept.
    std::size_t size() const;

    /// The memory a list of results is counted as.
    static std::size_t costOf(const std::string& key, const SearchOutcome& outcome);

private:
    struct Entry
    {
        std::int64_t version = 0;
        double storedAt = 0;
        std::size_t bytes = 0; ///< 0 while searched
        std::shared_future<Outcome> result;
        std::list<std::string>::iterator use;
    };

    /// Drops `key`; the caller holds m_mutex.
    void drop(std::unordered_map<std::string, Entry>::iterator entry);
    /// Drops the least recently used lists until the bound holds; the caller holds m_mutex.
    void shrink();

    const std::size_t m_maxBytes;
    const double m_lifetime;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_byUse; ///< keys, most recently used first
    std::size_t m_bytes = 0;
    std::int64_t m_version = 0; ///< the newest catalogue version seen
};

} // namespace zorvane::server
