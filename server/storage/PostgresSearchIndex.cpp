// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PostgresSearchIndex.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "server/storage/Connection.h"
#include "server/storage/PgArrays.h"
#include "server/storage/PgConnection.h"
#include "server/storage/PgCopy.h"
#include "server/storage/PostingBlocks.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kMinKey = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxKey = std::numeric_limits<std::int64_t>::max();

/// Segments merged at once; also the growth from one size class to the next.
constexpr std::size_t kMergeFanIn = 8;
/// Blocks written by one COPY.
constexpr std::size_t kRowsPerInsert = 10'000;
/// Blocks of one segment read by one statement while merging.
constexpr std::int64_t kRowsPerMergeRead = 4096;
constexpr std::int64_t kMaxBlocksPerRead = 64;
constexpr std::int64_t kMergeLock = 2029117002;

/// The size class of a segment: its resources' order of magnitude in powers of eight.
int sizeClass(std::int64_t resources)
{
    int level = 0;
    for (auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(resources, 1));
         n >= kMergeFanIn; n /= kMergeFanIn) {
        ++level;
    }
    return level;
}

/// Blocks waiting to be written, sent kRowsPerInsert at a time.
class BlockWriter
{
public:
    BlockWriter(PgConnection& connection, std::int64_t segment)
        : m_connection(connection), m_segment(segment)
    {}

    void add(const std::string& term, std::vector<std::int64_t>& keys)
    {
        if (!std::is_sorted(keys.begin(), keys.end())) {
            std::sort(keys.begin(), keys.end());
        }
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (auto& block : encodePostings(keys)) {
            m_terms.push_back(term);
            m_firstKeys.push_back(block.firstKey);
            m_lastKeys.push_back(block.lastKey);
            m_deltas.push_back(std::move(block.deltasHex));
            if (m_terms.size() == kRowsPerInsert) {
                flush();
            }
        }
    }

    void flush()
    {
        if (m_terms.empty()) {
            return;
        }
        // COPY: no statement to parse per value, no array to take apart.
        PgCopyIn copy(m_connection,
                      "COPY search_block(term, first_key, segment, last_key, keys) FROM STDIN");
        const std::string segment = std::to_string(m_segment);
        std::string keys;
        for (std::size_t i = 0; i < m_terms.size(); ++i) {
            keys = "\\x" + m_deltas[i];
            copy.row({m_terms[i], std::to_string(m_firstKeys[i]), segment,
                      std::to_string(m_lastKeys[i]), keys});
        }
        copy.finish();
        m_terms.clear();
        m_firstKeys.clear();
        m_lastKeys.clear();
        m_deltas.clear();
    }

private:
    PgConnection& m_connection;
    std::int64_t m_segment;
    std::vector<std::string> m_terms;
    std::vector<std::int64_t> m_firstKeys;
    std::vector<std::int64_t> m_lastKeys;
    std::vector<std::string> m_deltas;
};

/// The blocks of one segment in (term, first key) order, read a slice at a time.
class SegmentReader
{
public:
    struct Block
    {
        std::string term;
        std::int64_t firstKey = 0;
        std::string deltasHex;
    };

    SegmentReader(Connection& connection, std::int64_t segment)
        : m_connection(connection), m_segment(segment)
    {
        refill();
    }

    const Block* head() const { return m_at < m_blocks.size() ? &m_blocks[m_at] : nullptr; }

    void pop()
    {
        if (++m_at == m_blocks.size() && !m_exhausted) {
            refill();
        }
    }

private:
    void refill()
    {
        std::string afterTerm;
        std::int64_t afterKey = kMinKey;
        if (!m_blocks.empty()) {
            afterTerm = m_blocks.back().term;
            afterKey = m_blocks.back().firstKey;
        }
        m_blocks.clear();
        m_at = 0;
        auto& read = m_connection.cached(
            "SELECT term, first_key, encode(keys, 'hex') FROM search_block WHERE segment = ?1 "
            "AND (term, first_key) > (?2, ?3) ORDER BY term, first_key LIMIT ?4");
        read.bindAll(m_segment, afterTerm, afterKey, kRowsPerMergeRead);
        while (read.step()) {
            m_blocks.push_back({read.columnText(0), read.columnInt(1), read.columnText(2)});
        }
        read.reset();
        m_exhausted = static_cast<std::int64_t>(m_blocks.size()) < kRowsPerMergeRead;
    }

    Connection& m_connection;
    std::int64_t m_segment;
    std::vector<Block> m_blocks;
    std::size_t m_at = 0;
    bool m_exhausted = false;
};

} // namespace

PostgresSearchIndex::PostgresSearchIndex(PgConnection& connection) : m_connection(connection)
{}

void PostgresSearchIndex::add(const std::vector<IndexedResource>& resources)
{
    if (resources.empty()) {
        return;
    }
    TransactionUnlessOpen transaction(m_connection);
    writeSegment(resources);
    mergeWhereDue();
    transaction.commit();
}

void PostgresSearchIndex::writeSegment(const std::vector<IndexedResource>& resources)
{
    std::unordered_map<std::string, std::vector<std::int64_t>> postings;
    for (const auto& resource : resources) {
        for (const auto& term : resource.terms) {
            postings[term].push_back(resource.orderKey);
        }
    }
    BlockWriter writer(m_connection, newSegment(static_cast<std::int64_t>(resources.size())));
    for (auto& [term, keys] : postings) {
        writer.add(term, keys);
    }
    writer.flush();
}

void PostgresSearchIndex::remove(const IndexedResource& resource)
{
    struct Found
    {
        std::int64_t firstKey;
        std::int64_t segment;
        std::string deltasHex;
    };
    TransactionUnlessOpen transaction(m_connection);
    for (const std::string& term : resource.terms) {
        std::vector<Found> found;
        {
            auto holding = m_connection.prepare(
                "SELECT first_key, segment, encode(keys, 'hex') FROM search_block "
                "WHERE term = ?1 AND first_key <= ?2 AND last_key >= ?2");
            holding.bindAll(term, resource.orderKey);
            while (holding.step()) {
                found.push_back(
                    {holding.columnInt(0), holding.columnInt(1), holding.columnText(2)});
            }
        }
        for (const Found& block : found) {
            std::vector<std::int64_t> keys;
            decodePostings(block.firstKey, block.deltasHex, keys);
            const auto at = std::find(keys.begin(), keys.end(), resource.orderKey);
            if (at == keys.end()) {
                continue;
            }
            keys.erase(at);
            auto drop = m_connection.prepare(
                "DELETE FROM search_block WHERE term = ?1 AND first_key = ?2 AND segment = ?3");
            drop.bindAll(term, block.firstKey, block.segment);
            drop.run();
            if (!keys.empty()) {
                BlockWriter writer(m_connection, block.segment);
                writer.add(term, keys);
                writer.flush();
            }
        }
    }
    transaction.commit();
}

std::int64_t PostgresSearchIndex::newSegment(std::int64_t resources)
{
    auto& segment =
        m_connection.cached("INSERT INTO search_segment(resources) VALUES (?1) RETURNING id");
    segment.bind(1, resources);
    segment.step();
    const std::int64_t id = segment.columnInt(0);
    segment.reset();
    return id;
}

std::vector<PostgresSearchIndex::Segment> PostgresSearchIndex::segments()
{
    std::vector<Segment> found;
    auto& list = m_connection.cached("SELECT id, resources FROM search_segment ORDER BY id");
    while (list.step()) {
        found.push_back({list.columnInt(0), list.columnInt(1)});
    }
    list.reset();
    return found;
}

bool PostgresSearchIndex::tryLockMerging()
{
    auto& lock = m_connection.cached("SELECT pg_try_advisory_xact_lock(?1)");
    lock.bind(1, kMergeLock);
    lock.step();
    const bool locked = lock.columnText(0) == "t";
    lock.reset();
    return locked;
}

void PostgresSearchIndex::mergeWhereDue()
{
    // Another process merging now will see these segments when it looks again.
    if (!tryLockMerging()) {
        return;
    }
    while (true) {
        std::map<int, std::vector<Segment>> classes;
        for (const Segment& segment : segments()) {
            classes[sizeClass(segment.resources)].push_back(segment);
        }
        const auto due = std::find_if(classes.begin(), classes.end(), [](const auto& entry) {
            return entry.second.size() >= kMergeFanIn;
        });
        if (due == classes.end()) {
            return;
        }
        merge(due->second);
    }
}

void PostgresSearchIndex::mergeAll()
{
    TransactionUnlessOpen transaction(m_connection);
    if (tryLockMerging()) {
        if (const auto all = segments(); all.size() > 1) {
            merge(all);
        }
    }
    transaction.commit();
}

void PostgresSearchIndex::merge(const std::vector<Segment>& segments)
{
    std::int64_t resources = 0;
    std::vector<std::int64_t> ids;
    std::vector<SegmentReader> readers;
    readers.reserve(segments.size());
    for (const Segment& segment : segments) {
        resources += segment.resources;
        ids.push_back(segment.id);
        readers.emplace_back(m_connection, segment.id);
    }
    BlockWriter writer(m_connection, newSegment(resources));
    std::vector<std::int64_t> keys;
    while (true) {
        // The smallest term at the head of any segment, with its blocks from all of them.
        const std::string* term = nullptr;
        for (const auto& reader : readers) {
            if (const auto* head = reader.head(); head && (!term || head->term < *term)) {
                term = &head->term;
            }
        }
        if (!term) {
            break;
        }
        const std::string current = *term;
        keys.clear();
        for (auto& reader : readers) {
            // Each segment's keys come ascending: merged run by run, not sorted anew.
            const auto runStart = static_cast<std::ptrdiff_t>(keys.size());
            for (const auto* head = reader.head(); head && head->term == current;
                 head = reader.head()) {
                decodePostings(head->firstKey, head->deltasHex, keys);
                reader.pop();
            }
            std::inplace_merge(keys.begin(), keys.begin() + runStart, keys.end());
        }
        writer.add(current, keys);
    }
    writer.flush();

    auto& dropBlocks =
        m_connection.cached("DELETE FROM search_block WHERE segment = ANY(CAST(?1 AS BIGINT[]))");
    dropBlocks.bind(1, postgresArray(ids));
    dropBlocks.run();
    auto& dropSegments =
        m_connection.cached("DELETE FROM search_segment WHERE id = ANY(CAST(?1 AS BIGINT[]))");
    dropSegments.bind(1, postgresArray(ids));
    dropSegments.run();
}

std::int64_t PostgresSearchIndex::segmentCount()
{
    return static_cast<std::int64_t>(segments().size());
}

namespace {

/// The block in the columns of `read` from `column` on: first key, segment, last key, keys.
ReadBlock blockAt(const Statement& read, int column)
{
    return {read.columnInt(column), read.columnInt(column + 1), read.columnInt(column + 2),
            read.columnBlob(column + 3)};
}

/// Every block `read` returns, its columns from the first on; the statement is reset.
std::vector<ReadBlock> readBlocks(Statement& read)
{
    std::vector<ReadBlock> blocks;
    while (read.step()) {
        blocks.push_back(blockAt(read, 0));
    }
    read.reset();
    return blocks;
}

std::vector<const ReadBlock*> pointersTo(const std::vector<ReadBlock>& blocks)
{
    std::vector<const ReadBlock*> pointers;
    pointers.reserve(blocks.size());
    for (const ReadBlock& block : blocks) {
        pointers.push_back(&block);
    }
    return pointers;
}

} // namespace

FirstBlocks::FirstBlocks(Connection& connection, const std::vector<std::string>& terms)
{
    auto& read =
        connection.cached("SELECT t.term, b.first_key, b.segment, b.last_key, b.keys, "
                          "(SELECT version FROM catalogue_change), "
                          "(SELECT coalesce(max(id), 0) FROM search_segment) "
                          "FROM unnest(CAST(?1 AS TEXT[])) AS t(term) CROSS JOIN LATERAL ("
                          "SELECT first_key, segment, last_key, keys FROM search_block "
                          "WHERE term = t.term ORDER BY first_key, segment LIMIT ?2) AS b");
    read.bindAll(postgresArray(terms), kCount);
    for (const auto& term : terms) {
        m_blocks[term];
    }
    while (read.step()) {
        m_blocks[read.columnText(0)].push_back(blockAt(read, 1));
        m_state = PostingListCache::IndexState{read.columnInt(5), read.columnInt(6)};
    }
    read.reset();
}

std::optional<std::vector<ReadBlock>> FirstBlocks::blocksOf(const std::string& term) const
{
    const auto found = m_blocks.find(term);
    if (found == m_blocks.end()) {
        return std::nullopt;
    }
    return found->second;
}

TermPostings::TermPostings(Connection& connection, std::string term,
                           std::optional<std::vector<ReadBlock>> first, BlockAllowance* allowance,
                           std::optional<PostingListCache::IndexState> state)
    : m_connection(connection), m_term(std::move(term)), m_allowance(allowance),
      m_readFirstKey(kMinKey), m_readSegment(kMinKey), m_state(state)
{
    if (first) {
        absorb(pointersTo(*first), FirstBlocks::kCount, kMinKey);
    }
}

namespace {

/// The first position at or after `from` of sorted `keys` whose key is `target` or more:
/// steps of doubling length from `from`, then a binary search within the last. The
/// targets of an intersection mostly lie a few keys ahead, where this takes a step or two
/// rather than a binary search over all the keys left.
std::size_t gallopTo(const std::vector<std::int64_t>& keys, std::size_t from, std::int64_t target)
{
    const std::size_t size = keys.size();
    if (from >= size || keys[from] >= target) {
        return from;
    }
    std::size_t below = from; // keys[below] < target
    std::size_t step = 1;
    std::size_t probe = from + 1;
    while (probe < size && keys[probe] < target) {
        below = probe;
        step *= 2;
        probe = below + step;
    }
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(below + 1);
    const auto last = keys.begin() + static_cast<std::ptrdiff_t>(std::min(probe, size));
    return static_cast<std::size_t>(std::lower_bound(first, last, target) - keys.begin());
}

} // namespace

std::optional<std::int64_t> TermPostings::seek(std::int64_t target)
{
    while (true) {
        m_next = gallopTo(m_pending, m_next, target);
        // Keys up to the first key of the last block read are final: no block left holds
        // a smaller one (one equal would be the same resource indexed twice).
        const std::int64_t final = m_exhausted ? kMaxKey : m_readFirstKey;
        if (m_next < m_pending.size() && m_pending[m_next] <= final) {
            return m_pending[m_next];
        }
        if (m_exhausted) {
            return std::nullopt;
        }
        if (m_allowance && m_allowance->blocks == 0) {
            m_allowance->exceeded = true;
            return std::nullopt;
        }
        fetch(target);
    }
}

void TermPostings::fetch(std::int64_t target)
{
    const std::int64_t asked =
        m_allowance ? std::min(m_blocksPerRead, static_cast<std::int64_t>(m_allowance->blocks))
                    : m_blocksPerRead;
    if (!m_listSought) {
        m_listSought = true;
        m_list = wholeList();
    }
    if (m_list) {
        absorb(fromList(target, asked), asked, target);
        return;
    }
    auto& read = m_connection.cached(
        "SELECT first_key, segment, last_key, keys FROM search_block WHERE term = ?1 "
        "AND (first_key, segment) > (?2, ?3) AND last_key >= ?4 "
        "ORDER BY first_key, segment LIMIT ?5");
    read.bindAll(m_term, m_readFirstKey, m_readSegment, target, asked);
    const std::vector<ReadBlock> blocks = readBlocks(read);
    absorb(pointersTo(blocks), asked, target);
}

PostingListCache::List TermPostings::wholeList()
{
    PostingListCache* const cache = m_connection.postingCache();
    if (cache == nullptr || !m_state) {
        return nullptr;
    }
    // A list that could not be kept is not worth reading whole: the term is read in
    // blocks as far as the search needs.
    auto found = cache->find(*m_state, m_term);
    if (found.list || found.tooLong || found.unkept) {
        return found.list;
    }
    // Read through the search's snapshot, which is at m_state: the same blocks as the
    // first ones, and as every search at that state reads. A term that has first blocks
    // has a list, so none back means one too long to keep (counted on the index alone).
    auto& read = m_connection.cached(
        "SELECT first_key, segment, last_key, keys FROM search_block WHERE term = ?1 AND "
        "(SELECT count(*) FROM (SELECT 1 FROM search_block WHERE term = ?1 LIMIT ?2) AS c) "
        "< ?2 ORDER BY first_key, segment");
    read.bindAll(m_term, static_cast<std::int64_t>(PostingListCache::kMaxBlocks + 1));
    std::vector<ReadBlock> blocks = readBlocks(read);
    if (blocks.empty()) {
        cache->keepTooLong(*m_state, m_term);
        return nullptr;
    }
    auto list = std::make_shared<const std::vector<ReadBlock>>(std::move(blocks));
    cache->keep(*m_state, m_term, list);
    return list;
}

std::vector<const ReadBlock*> TermPostings::fromList(std::int64_t target, std::int64_t asked) const
{
    // As the statement of fetch: past (m_readFirstKey, m_readSegment), skipping blocks
    // whose keys all lie below `target`, at most `asked`.
    const auto& list = *m_list;
    auto at = std::upper_bound(
        list.begin(), list.end(), std::pair{m_readFirstKey, m_readSegment},
        [](const std::pair<std::int64_t, std::int64_t>& position, const ReadBlock& block) {
            return position < std::pair{block.firstKey, block.segment};
        });
    std::vector<const ReadBlock*> blocks;
    for (; at != list.end() && static_cast<std::int64_t>(blocks.size()) < asked; ++at) {
        if (at->lastKey >= target) {
            blocks.push_back(&*at);
        }
    }
    return blocks;
}

void TermPostings::absorb(const std::vector<const ReadBlock*>& blocks, std::int64_t asked,
                          std::int64_t target)
{
    if (m_allowance) {
        m_allowance->blocks -= std::min(m_allowance->blocks, blocks.size());
    }
    std::vector<std::int64_t> keys;
    for (const ReadBlock* block : blocks) {
        m_readFirstKey = block->firstKey;
        m_readSegment = block->segment;
        decodePostingBytes(block->firstKey, block->deltas, keys);
    }
    m_exhausted = static_cast<std::int64_t>(blocks.size()) < asked;
    m_blocksPerRead = std::min(asked * 2, kMaxBlocksPerRead);

    // Blocks of one segment follow each other in order; those of several interleave.
    if (!std::is_sorted(keys.begin(), keys.end())) {
        std::sort(keys.begin(), keys.end());
    }
    const auto from = std::lower_bound(keys.begin(), keys.end(), target);
    std::vector<std::int64_t> pending;
    pending.reserve(m_pending.size() - m_next + static_cast<std::size_t>(keys.end() - from));
    std::merge(m_pending.begin() + static_cast<std::ptrdiff_t>(m_next), m_pending.end(), from,
               keys.end(), std::back_inserter(pending));
    m_pending = std::move(pending);
    m_next = 0;
}

TermMatches::TermMatches(Connection& connection, const std::vector<std::string>& terms,
                         const FirstBlocks* first, BlockAllowance* allowance)
    : m_from(kMinKey), m_done(terms.empty())
{
    m_terms.reserve(terms.size());
    for (const auto& term : terms) {
        m_terms.emplace_back(connection, term, first ? first->blocksOf(term) : std::nullopt,
                             allowance, first ? first->indexState() : std::nullopt);
    }
}

std::optional<std::int64_t> TermMatches::next()
{
    if (m_done) {
        return std::nullopt;
    }
    // Each term in turn moves up to the candidate; one that has no key there brings the
    // next candidate. A candidate all of them have in a row is a match.
    std::int64_t candidate = m_from;
    std::size_t agreeing = 0;
    for (std::size_t i = 0; agreeing < m_terms.size(); i = (i + 1) % m_terms.size()) {
        const auto key = m_terms[i].seek(candidate);
        if (!key) {
            m_done = true;
            return std::nullopt;
        }
        if (*key == candidate) {
            ++agreeing;
        } else {
            candidate = *key;
            agreeing = 1;
        }
    }
    if (candidate == kMaxKey) {
        m_done = true;
    } else {
        m_from = candidate + 1;
    }
    return candidate;
}

} // namespace zorvane::server
