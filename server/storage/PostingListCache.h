// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole posting lists of the PostgreSQL search index kept in memory, by term, for the
// searches of one server: the terms of common pieces of names ("ter", "the") have lists of
// hundreds of blocks, which keyword after keyword reads again, a round trip each few
// dozen blocks. A search that needs more of a term than its first blocks reads the whole
// list once; the searches after it read the list here.
//
// Every list belongs to the state of the index it was read at: the catalogue's version
// (CatalogueVersion.h), which every change to the resources moves in its own transaction,
// and the newest segment, which every write of the index's blocks adds (a merge too, which
// moves no version). Equal states mean the same blocks. A search at a newer state drops
// every list and keeps its own; one at an older state neither takes nor keeps any.
//
// Bounded in memory: the lists used least recently go first. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/storage/ByteBoundLru.h"
#include "server/storage/PostingBlocks.h"

namespace zorvane::server {

class PostingListCache
{
public:
    /// The state of the index a search reads (see above); ordered by version, then by
    /// segment, as both only grow.
    struct IndexState
    {
        std::int64_t version = 0;
        std::int64_t newestSegment = 0;
        auto operator<=>(const IndexState&) const = default;
    };

    /// A term's blocks, in (first key, segment) order.
    using List = std::shared_ptr<const std::vector<ReadBlock>>;

    /// Lists of more blocks than this are not kept.
    static constexpr std::size_t kMaxBlocks = 4096;

    /// `maxBytes` 0 keeps nothing.
    explicit PostingListCache(std::size_t maxBytes);

    /// What is known of `term` at `state`.
    struct Found
    {
        List list;            ///< the term's whole list, when kept
        bool tooLong = false; ///< the term has more than kMaxBlocks blocks
        /// `state` is older than the lists kept, or nothing is kept: a list read now
        /// could not be kept either.
        bool unkept = false;
    };
    Found find(const IndexState& state, const std::string& term);

    /// Keeps the whole list of `term`, read at `state`.
    void keep(const IndexState& state, const std::string& term, List list);
    /// Notes that `term` has more than kMaxBlocks blocks at `state`.
    void keepTooLong(const IndexState& state, const std::string& term);

    /// What the cache holds now (entries: lists), and the lists asked of it since it was
    /// made.
    CacheUse use() const;

    /// The memory a list is counted as.
    static std::size_t costOf(const std::string& term, const std::vector<ReadBlock>& blocks);

private:
    /// Whether lists of `state` may be taken and kept, dropping every list of an older
    /// state first; the caller holds m_mutex.
    bool adopt(const IndexState& state);

    mutable std::mutex m_mutex;
    ByteBoundLru<std::string, List> m_lists;
    std::unordered_set<std::string> m_tooLong; ///< terms of more than kMaxBlocks blocks
    std::uint64_t m_hits = 0;
    std::uint64_t m_misses = 0;
    IndexState m_state{-1, -1}; ///< the state of the lists kept; the newest seen
};

} // namespace zorvane::server
