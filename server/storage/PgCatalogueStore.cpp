// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue store on PostgreSQL: resources added a batch in one statement, each column
// as one array, and indexed in the posting blocks of PostgresSearchIndex.

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "server/storage/OrderKey.h"
#include "server/storage/PgArrays.h"
#include "server/storage/PgConnection.h"
#include "server/storage/PostgresSearchIndex.h"
#include "server/storage/ResourceRowCache.h"
#include "server/storage/SqlCatalogueStore.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

/// What the index keeps of resource `id`.
IndexedResource indexEntry(std::int64_t id, const SearchEntry& entry)
{
    // The key is built as orderKey builds it, so an id or weight out of its range throws
    // std::out_of_range here.
    return {orderKey(entry.weight, id), entry.terms};
}

/// Reads through one snapshot, the terms of every pass made once and their first blocks
/// read at once.
class PgIndexSearch final : public IndexSearch
{
public:
    PgIndexSearch(Connection& connection, std::vector<std::vector<std::string>> passTerms,
                  std::size_t blockBound)
        : m_connection(connection), m_snapshot(connection, kReadSnapshot),
          m_passTerms(std::move(passTerms)), m_allowance{blockBound},
          m_first(connection, allTerms(m_passTerms))
    {}

    /// The keys that have every term of the pass, their resources read a slice at a time.
    void candidates(std::size_t pass, std::size_t wanted, std::size_t most,
                    const Take& take) override
    {
        // Each pass gets its own matches, but the blocks read up front and the block allowance are
        // shared by every pass of this search.
        TermMatches matches(m_connection, m_passTerms.at(pass), &m_first, &m_allowance);
        std::vector<std::int64_t> slice;
        // Slices start at `wanted`, held between 16 and 256, and double, with the last cut to what
        // `most` leaves: wanted 10 and most 100 give slices of 16, 32 and 52.
        for (std::size_t size = std::clamp<std::size_t>(wanted, 16, 256); most > 0; size *= 2) {
            size = std::min(size, most);
            most -= size;
            slice.clear();
            while (slice.size() < size) {
                const auto key = matches.next();
                if (!key) {
                    break;
                }
                slice.push_back(idOfOrderKey(*key));
            }
            if (slice.empty()) {
                return;
            }
            // One query per slice, not one per id.
            std::unordered_map<std::int64_t, StoredResource> rows = readRows(slice);
            // Walking the slice rather than the map keeps key order; an id whose row is not found
            // is skipped, and `take` returning false ends the search.
            for (const std::int64_t id : slice) {
                const auto row = rows.find(id);
                if (row != rows.end() && !take(std::move(row->second))) {
                    return;
                }
            }
            // A short slice means the matches ran out, so no further slice is tried.
            if (slice.size() < size) {
                return;
            }
        }
    }

    // The flag belongs to the allowance that every pass's matches share.
    bool cutShort() const override { return m_allowance.exceeded; }

private:
    /// The rows of `ids` that exist at the search's snapshot: those the pool keeps for the
    /// catalogue version of the snapshot, the others read and then kept.
    std::unordered_map<std::int64_t, StoredResource> readRows(const std::vector<std::int64_t>& ids)
    {
        std::unordered_map<std::int64_t, StoredResource> rows;
        ResourceRowCache* const cache = m_connection.rowCache();
        const auto version = m_first.catalogueVersion();
        // The cache is used only with a known catalogue version; lookup and keep both take it, so
        // rows kept for one version are not served at another.
        const bool kept = cache != nullptr && version.has_value();
        std::vector<std::int64_t> missing;
        if (kept) {
            cache->lookup(*version, ids, rows, missing);
            if (missing.empty()) {
                return rows;
            }
        }
        auto& read = m_connection.cached("SELECT id, name, size, hash, search_words "
                                         "FROM resource WHERE id = ANY(CAST(?1 AS BIGINT[]))");
        // With the cache in use only the ids it lacked are read; otherwise every id of the slice.
        read.bind(1, postgresArray(kept ? missing : ids));
        // ANY gives no order, hence the map that the caller's walk over the slice reads from.
        while (read.step()) {
            StoredResource resource{read.columnInt(0), read.columnText(1), read.columnInt(2),
                                    read.columnText(3), read.columnText(4)};
            if (kept) {
                cache->keep(*version, resource);
            }
            const std::int64_t id = resource.id;
            rows.emplace(id, std::move(resource));
        }
        // Reset so that the cached statement can be bound again for the next slice.
        read.reset();
        return rows;
    }

    static std::vector<std::string> allTerms(const std::vector<std::vector<std::string>>& lists)
    {
        // The set drops terms that several passes share, so each term's first block is asked for
        // once.
        std::set<std::string> terms;
        for (const auto& list : lists) {
            terms.insert(list.begin(), list.end());
        }
        return {terms.begin(), terms.end()};
    }

    Connection& m_connection;
    /// Left to roll back: nothing is written.
    TransactionUnlessOpen m_snapshot;
    const std::vector<std::vector<std::string>> m_passTerms;
    // One allowance of `blockBound` for the whole search, not one per pass.
    BlockAllowance m_allowance;
    // Declared last and so built last: m_passTerms, read by allTerms, is ready, and the snapshot
    // is already open when the first blocks are read.
    FirstBlocks m_first;
};

} // namespace

PgCatalogueStore::PgCatalogueStore(PgConnection& connection)
    : SqlCatalogueStore(connection), m_postgres(connection)
{}

std::int64_t PgCatalogueStore::add(const std::vector<NewResource>& resources, std::int64_t addedAt)
{
    // One statement for the whole batch, each column as one array; the index entries of
    // the resources it added go into one segment, in the same transaction.
    std::vector<std::string> names, hashes, words;
    std::vector<std::int64_t> sizes;
    // RETURNING gives back the hash and size, not the position in the batch, so this map finds the
    // resource each new id belongs to.
    std::map<std::pair<std::string, std::int64_t>, std::size_t> byIdentity;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const auto& resource = resources[i];
        names.push_back(resource.name);
        sizes.push_back(resource.size);
        hashes.push_back(resource.hash);
        words.push_back(resource.entry.words);
        byIdentity.emplace(std::pair{resource.hash, resource.size}, i); // the first of duplicates
    }
    TransactionUnlessOpen transaction(m_postgres);
    // Conflicting rows are skipped and return nothing, so only newly inserted resources are
    // indexed and counted.
    auto& insert = m_postgres.cached(
        "INSERT INTO resource(name, size, hash, added_at, search_words) "
        "SELECT n, s, h, ?5, w FROM unnest(CAST(?1 AS TEXT[]), CAST(?2 AS BIGINT[]), "
        "CAST(?3 AS TEXT[]), CAST(?4 AS TEXT[])) AS b(n, s, h, w) "
        "ON CONFLICT DO NOTHING RETURNING id, hash, size");
    insert.bindAll(postgresArray(names), postgresArray(sizes), postgresArray(hashes),
                   postgresArray(words), addedAt);
    std::vector<IndexedResource> added;
    while (insert.step()) {
        // Each returned row came from this batch, so its hash and size are always in the map.
        const std::size_t i = byIdentity.at({insert.columnText(1), insert.columnInt(2)});
        added.push_back(indexEntry(insert.columnInt(0), resources[i].entry));
    }
    insert.reset();
    // Written before the commit: if indexing throws, the inserted rows are rolled back with it.
    PostgresSearchIndex(m_postgres).add(added);
    transaction.commit();
    // For example, a batch of 10 whose 3 rows conflict returns 7.
    return static_cast<std::int64_t>(added.size());
}

void PgCatalogueStore::removeEntry(std::int64_t id, const SearchEntry& entry)
{
    // The key is rebuilt from `entry`, so it must carry the weight the resource was indexed with,
    // or another key would be removed.
    PostgresSearchIndex(m_postgres).remove(indexEntry(id, entry));
}

std::unique_ptr<IndexSearch>
PgCatalogueStore::search(std::vector<std::vector<std::string>> passTerms,
                         std::size_t blockBound) const
{
    // The search keeps a reference to this store's connection and opens its snapshot at once, so
    // the connection must outlive it.
    return std::make_unique<PgIndexSearch>(m_postgres, std::move(passTerms), blockBound);
}

std::int64_t PgCatalogueStore::completeKeys(const EntryOf& /*entryOf*/,
                                            const Progress& /*progress*/, std::int64_t /*batch*/)
{
    return 0; // resources on PostgreSQL have had their search words from the start
}

std::int64_t PgCatalogueStore::completeIndex(const EntryOf& entryOf, const Progress& progress,
                                             std::int64_t batch)
{
    std::int64_t done = 0;
    std::int64_t total = -1;
    while (true) {
        // One transaction per batch, so each batch's index entries and its progress mark are
        // committed together.
        Transaction transaction(m_postgres);
        // The row lock takes servers starting together in turn, batch by batch.
        auto progressRow = m_postgres.prepare(
            "SELECT indexed_through, pending_through FROM search_progress FOR UPDATE");
        progressRow.step();
        const std::int64_t from = progressRow.columnInt(0);
        const std::int64_t through = progressRow.columnInt(1);
        progressRow.reset();
        // Nothing is left once indexed_through has reached pending_through.
        if (from >= through) {
            break;
        }
        // Counted once, over the range seen at the first batch, as the total given to `progress`.
        if (total < 0) {
            auto count =
                m_postgres.prepare("SELECT count(*) FROM resource WHERE id > ?1 AND id <= ?2");
            count.bindAll(from, through);
            count.step();
            total = count.columnInt(0);
        }
        auto pending = m_postgres.prepare(
            "SELECT id, name, size, hash, search_words FROM resource WHERE id > ?1 AND id <= ?2 "
            "ORDER BY id LIMIT ?3");
        pending.bindAll(from, through, batch);
        std::vector<IndexedResource> entries;
        std::int64_t last = through;
        while (pending.step()) {
            StoredResource resource{pending.columnInt(0), pending.columnText(1),
                                    pending.columnInt(2), pending.columnText(3), std::nullopt};
            // A NULL search_words stays std::nullopt for entryOf.
            if (!pending.columnIsNull(4)) {
                resource.searchWords = pending.columnText(4);
            }
            entries.push_back(indexEntry(resource.id, entryOf(resource)));
            last = resource.id;
        }
        pending.reset();
        // A short batch means the range is used up, so the mark moves to `through` rather than to
        // the last id read: from 100, through 250 and batch 100, ids 101 to 200 set it to 200, and
        // a next batch of 30 rows sets it to 250.
        if (static_cast<std::int64_t>(entries.size()) < batch) {
            last = through;
        }
        PostgresSearchIndex(m_postgres).add(entries);
        auto advance = m_postgres.prepare("UPDATE search_progress SET indexed_through = ?1");
        advance.bind(1, last);
        advance.run();
        transaction.commit();
        done += static_cast<std::int64_t>(entries.size());
        // Empty batches report nothing.
        if (progress && !entries.empty()) {
            progress(done, total);
        }
    }
    // The index is merged only when this call added entries to it.
    if (done > 0) {
        compactIndex();
    }
    return done;
}

void PgCatalogueStore::compactIndex()
{
    PostgresSearchIndex(m_postgres).mergeAll();
}

} // namespace zorvane::server
