// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search index of a catalogue on PostgreSQL: for every term of every name (see
// CatalogueTerms.h) the order keys of the resources that have it, kept in posting blocks
// (PostingBlocks.h). A query reads the blocks of its terms in key order and stops as soon
// as it has enough, so a common keyword costs no more than a rare one; a trigram index
// would fetch and sort every match.
//
// Resources are indexed in segments, one per batch written, so that writing never
// rewrites existing blocks. Segments of about the same size are merged eight at a time by
// one process at once (an advisory lock), which keeps their number logarithmic in the
// size of the catalogue. A search reads through one snapshot (see kReadSnapshot), so a
// merge that commits meanwhile changes nothing it sees.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/storage/PostingBlocks.h"
#include "server/storage/PostingListCache.h"

namespace zorvane::server {

class Connection;
class PgConnection;

/// A resource to index: its position in the index and its terms.
struct IndexedResource
{
    std::int64_t orderKey = 0;
    std::vector<std::string> terms;
};

class PostgresSearchIndex
{
public:
    explicit PostgresSearchIndex(PgConnection& connection);

    /// Writes one segment holding `resources` (in the caller's transaction, or in one of
    /// its own), then merges segments where eight of a size have gathered.
    void add(const std::vector<IndexedResource>& resources);

    /// Takes the resource's key out of the blocks of each of its terms, in every segment
    /// (in the caller's transaction, or in one of its own).
    void remove(const IndexedResource& resource);

    /// Merges every segment into one: the fastest index to read, for after a bulk import.
    void mergeAll();

    /// The number of segments; for tests and the benchmark.
    std::int64_t segmentCount();

private:
    struct Segment
    {
        std::int64_t id = 0;
        std::int64_t resources = 0;
    };

    void writeSegment(const std::vector<IndexedResource>& resources);
    /// A new, empty segment for `resources` resources; its id.
    std::int64_t newSegment(std::int64_t resources);
    std::vector<Segment> segments();
    void mergeWhereDue();
    /// Replaces `segments` by one holding all their blocks.
    void merge(const std::vector<Segment>& segments);
    bool tryLockMerging();

    PgConnection& m_connection;
};

/// The first blocks of many terms, read by one statement: a search asks for those of all
/// its ranks at once rather than one round trip per term.
class FirstBlocks
{
public:
    /// Blocks read for each term at first.
    static constexpr std::int64_t kCount = 4;

    FirstBlocks(Connection& connection, const std::vector<std::string>& terms);

    /// The first blocks of `term`; nullopt for a term not asked for.
    std::optional<std::vector<ReadBlock>> blocksOf(const std::string& term) const;

    /// The catalogue's version at the read (see CatalogueVersion.h), which comes with the
    /// blocks; none when no term has any.
    std::optional<std::int64_t> catalogueVersion() const
    {
        return m_state ? std::optional(m_state->version) : std::nullopt;
    }
    /// The state of the index at the read (see PostingListCache.h); none when no term has
    /// any block.
    std::optional<PostingListCache::IndexState> indexState() const { return m_state; }

private:
    std::unordered_map<std::string, std::vector<ReadBlock>> m_blocks;
    std::optional<PostingListCache::IndexState> m_state;
};

/// The posting blocks a search may still read and decode, shared by all its terms; once
/// spent, the terms yield no more keys and `exceeded` tells that they were cut short.
struct BlockAllowance
{
    std::size_t blocks = 0;
    bool exceeded = false;
};

/// The order keys that one term has, ascending, read block by block as they are needed.
class TermPostings
{
public:
    /// `first`: the term's first blocks when read already (see FirstBlocks). `allowance`,
    /// when given, bounds the blocks read, the first ones included. With `state`, the
    /// state of the index the search reads (which the first blocks were read at), the
    /// term's blocks past its first are read through the connection's PostingListCache,
    /// when it has one: the whole list is read once and kept. The keys found and the
    /// blocks counted against the allowance are the same either way.
    TermPostings(Connection& connection, std::string term,
                 std::optional<std::vector<ReadBlock>> first = std::nullopt,
                 BlockAllowance* allowance = nullptr,
                 std::optional<PostingListCache::IndexState> state = std::nullopt);

    /// The smallest key of the term at or above `target`; nullopt when there is none, or
    /// when the allowance ran out before it was found.
    std::optional<std::int64_t> seek(std::int64_t target);

private:
    /// Reads more blocks, skipping those whose keys are all below `target`.
    void fetch(std::int64_t target);
    /// The term's whole list, from the cache or read and kept there; null when there is
    /// no cache or the list is too long to keep.
    PostingListCache::List wholeList();
    /// The blocks a read of `asked` of them for `target` would return, in m_list.
    std::vector<const ReadBlock*> fromList(std::int64_t target, std::int64_t asked) const;
    /// Takes in the blocks of a read that asked for `asked` of them.
    void absorb(const std::vector<const ReadBlock*>& blocks, std::int64_t asked,
                std::int64_t target);

    Connection& m_connection;
    std::string m_term;
    BlockAllowance* m_allowance;
    /// Keys read and not passed yet: m_pending from m_next on, ascending.
    std::vector<std::int64_t> m_pending;
    std::size_t m_next = 0;
    /// The last block read, by (first key, segment): blocks are read in that order, so
    /// every key not read yet is at or above its first key.
    std::int64_t m_readFirstKey;
    std::int64_t m_readSegment;
    bool m_exhausted = false;
    std::int64_t m_blocksPerRead = FirstBlocks::kCount;
    std::optional<PostingListCache::IndexState> m_state;
    PostingListCache::List m_list;
    bool m_listSought = false;
};

/// The order keys that have every one of a list of terms, ascending.
class TermMatches
{
public:
    /// `first`, when given, has the first blocks of the terms; `allowance`, when given,
    /// bounds the blocks all of them read.
    TermMatches(Connection& connection, const std::vector<std::string>& terms,
                const FirstBlocks* first = nullptr, BlockAllowance* allowance = nullptr);

    std::optional<std::int64_t> next();

private:
    std::vector<TermPostings> m_terms;
    std::int64_t m_from;
    bool m_done = false;
};

/// Opens the snapshot a search reads through (with TransactionUnlessOpen, left to roll
/// back: nothing is written), so that a search reading the index in several statements
/// sees one state of it.
inline constexpr std::string_view kReadSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

} // namespace zorvane::server
