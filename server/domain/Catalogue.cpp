// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Catalogue.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "server/domain/CatalogueTerms.h"
#include "server/storage/PostgresSearchIndex.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"
#include "server/storage/Connection.h"
#include "server/storage/PgArrays.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

Resource readResource(const Statement& statement)
{
    Resource resource;
    resource.id = statement.columnInt(0);
    resource.link.name = statement.columnText(1);
    resource.link.size = statement.columnInt(2);
    resource.link.hash = statement.columnText(3);
    return resource;
}

/// What the PostgreSQL index keeps of a resource.
IndexedResource indexEntry(std::int64_t id, const std::string& name, const KeyedName& keyed)
{
    return {orderKey(static_cast<std::int64_t>(utf8::length(name)), id), indexTermList(keyed)};
}

/// Stores the key words of resource `id` and its index entry.
void storeKeys(Connection& connection, std::int64_t id, const std::string& name)
{
    const KeyedName keyed = KeyedName::fromWords(searchKeyWords(name));
    const auto length = static_cast<std::int64_t>(utf8::length(name));
    auto& update = connection.cached("UPDATE resource SET search_words = ?1 WHERE id = ?2");
    update.bindAll(keyed.stored(), id);
    update.run();
    const std::string terms = indexTerms(keyed);
    if (terms.empty()) {
        return; // nothing to find it by
    }
    auto& index = connection.cached("INSERT INTO resource_index(rowid, terms) VALUES (?1, ?2)");
    index.bindAll(orderKey(length, id), terms);
    index.run();
}

/// A statement left part-way would hold its read snapshot with the connection.
struct ResetOnExit
{
    Statement& statement;
    ~ResetOnExit() { statement.reset(); }
};

/// Candidates of `rank` and better from the SQLite index, in its order, until `take`
/// returns false.
template <typename Take>
void sqliteCandidates(Connection& connection, MatchRank rank, const std::vector<std::string>& keys,
                      const Take& take)
{
    auto& statement = connection.cached(
        "SELECT r.id, r.name, r.size, r.hash, r.search_words FROM resource_index AS m "
        "JOIN resource AS r ON r.id = ?2 - (m.rowid & ?2) "
        "WHERE resource_index MATCH ?1 ORDER BY m.rowid");
    const ResetOnExit resetOnExit{statement};
    statement.bindAll(rankQuery(rank, keys), kMaxIndexedId);
    while (statement.step()) {
        if (!take(readResource(statement), KeyedName::fromStored(statement.columnText(4)))) {
            return;
        }
    }
}

/// Candidates of a rank and better from the PostgreSQL index, in its order, until `take`
/// returns false or `most` were read: the keys that have every one of the rank's
/// `terms`, their resources read a slice at a time.
template <typename Take>
void postgresCandidates(Connection& connection, const FirstBlocks& first,
                        const std::vector<std::string>& terms, std::size_t wanted, std::size_t most,
                        BlockAllowance& allowance, const Take& take)
{
    TermMatches matches(connection, terms, &first, &allowance);
    std::vector<std::int64_t> slice;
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
        auto& read = connection.cached("SELECT id, name, size, hash, search_words FROM resource "
                                       "WHERE id = ANY(CAST(?1 AS BIGINT[]))");
        read.bind(1, postgresArray(slice));
        std::unordered_map<std::int64_t, std::pair<Resource, std::string>> rows;
        while (read.step()) {
            Resource resource = readResource(read);
            const std::int64_t id = resource.id;
            rows.emplace(id, std::pair{std::move(resource), read.columnText(4)});
        }
        read.reset();
        for (const std::int64_t id : slice) {
            const auto row = rows.find(id);
            if (row != rows.end() &&
                !take(std::move(row->second.first), KeyedName::fromStored(row->second.second))) {
                return;
            }
        }
        if (slice.size() < size) {
            return;
        }
    }
}

} // namespace

Catalogue::Catalogue(Connection& connection) : m_connection(connection)
{}

Catalogue::AddOutcome Catalogue::add(const Ed2kLink& link)
{
    if (m_connection.dialect() == Dialect::Postgres) {
        return addBatch({link}) == 1 ? AddOutcome::Added : AddOutcome::AlreadyPresent;
    }
    auto& statement = m_connection.cached(
        "INSERT INTO resource(name, size, hash, added_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(hash, size) DO NOTHING RETURNING id");
    statement.bindAll(link.name, link.size, link.hash,
                      static_cast<std::int64_t>(std::time(nullptr)));
    if (!statement.step()) {
        return AddOutcome::AlreadyPresent;
    }
    const std::int64_t id = statement.columnInt(0);
    statement.run();
    storeKeys(m_connection, id, link.name);
    return AddOutcome::Added;
}

std::int64_t Catalogue::addBatch(const std::vector<Ed2kLink>& links)
{
    if (m_connection.dialect() != Dialect::Postgres) {
        std::int64_t added = 0;
        for (const auto& link : links) {
            added += add(link) == AddOutcome::Added ? 1 : 0;
        }
        return added;
    }
    // One statement for the whole batch, each column as one array; the index entries of
    // the resources it added go into one segment, in the same transaction.
    std::vector<std::string> names, hashes, words;
    std::vector<std::int64_t> sizes;
    std::vector<KeyedName> keyed;
    std::map<std::pair<std::string, std::int64_t>, std::size_t> byIdentity;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto& link = links[i];
        keyed.push_back(KeyedName::fromWords(searchKeyWords(link.name)));
        names.push_back(link.name);
        sizes.push_back(link.size);
        hashes.push_back(link.hash);
        words.push_back(keyed.back().stored());
        byIdentity.emplace(std::pair{link.hash, link.size}, i); // the first of duplicates
    }
    TransactionUnlessOpen transaction(m_connection);
    auto& insert = m_connection.cached(
        "INSERT INTO resource(name, size, hash, added_at, search_words) "
        "SELECT n, s, h, ?5, w FROM unnest(CAST(?1 AS TEXT[]), CAST(?2 AS BIGINT[]), "
        "CAST(?3 AS TEXT[]), CAST(?4 AS TEXT[])) AS b(n, s, h, w) "
        "ON CONFLICT DO NOTHING RETURNING id, hash, size");
    insert.bindAll(postgresArray(names), postgresArray(sizes), postgresArray(hashes),
                   postgresArray(words), static_cast<std::int64_t>(std::time(nullptr)));
    std::vector<IndexedResource> added;
    while (insert.step()) {
        const std::size_t i = byIdentity.at({insert.columnText(1), insert.columnInt(2)});
        added.push_back(indexEntry(insert.columnInt(0), links[i].name, keyed[i]));
    }
    insert.reset();
    PostgresSearchIndex(m_connection).add(added);
    transaction.commit();
    return static_cast<std::int64_t>(added.size());
}

std::vector<Resource> Catalogue::search(std::string_view keywords, std::size_t limit) const
{
    return searchWithin(keywords, limit).resources;
}

SearchOutcome Catalogue::searchWithin(std::string_view keywords, std::size_t limit,
                                      const SearchBounds& bounds) const
{
    const std::vector<std::string> keys = keywordKeys(keywords);
    SearchOutcome outcome;
    std::vector<Resource>& found = outcome.resources;
    if (keys.empty() || limit == 0) {
        return outcome;
    }
    // PostgreSQL: one snapshot for the whole search, the terms of every rank made once and
    // their first blocks read at once.
    std::optional<TransactionUnlessOpen> snapshot;
    std::vector<std::vector<std::string>> rankTermLists;
    std::optional<FirstBlocks> first;
    BlockAllowance allowance{bounds.blocks};
    if (m_connection.dialect() == Dialect::Postgres) {
        snapshot.emplace(m_connection, kReadSnapshot);
        std::set<std::string> terms;
        for (const MatchRank rank : kMatchRanks) {
            rankTermLists.push_back(rankTerms(rank, keys));
            terms.insert(rankTermLists.back().begin(), rankTermLists.back().end());
        }
        first.emplace(m_connection, std::vector<std::string>(terms.begin(), terms.end()));
    }
    // The candidates are read in the index order (shorter names first, then newer), once
    // per rank; each pass keeps those of exactly its rank, so the better ranks, read
    // before, are not taken twice. Every candidate read counts against the bound, those
    // of earlier passes included.
    std::size_t candidates = 0;
    for (std::size_t pass = 0; pass < std::size(kMatchRanks) && !outcome.cutShort; ++pass) {
        const MatchRank rank = kMatchRanks[pass];
        const auto take = [&](Resource resource, const KeyedName& keyed) {
            if (rankOf(keyed, keys) == rank) {
                found.push_back(std::move(resource));
            }
            if (found.size() < limit && ++candidates >= bounds.candidates) {
                outcome.cutShort = true;
            }
            return found.size() < limit && !outcome.cutShort;
        };
        if (snapshot) {
            postgresCandidates(m_connection, *first, rankTermLists[pass], limit - found.size(),
                               bounds.candidates - candidates, allowance, take);
            outcome.cutShort = outcome.cutShort || allowance.exceeded;
        } else {
            sqliteCandidates(m_connection, rank, keys, take);
        }
        if (found.size() == limit) {
            break;
        }
    }
    return outcome;
}

std::vector<Resource> Catalogue::random(std::size_t count) const
{
    auto bounds = m_connection.prepare("SELECT min(id), max(id) FROM resource");
    if (!bounds.step() || bounds.columnIsNull(0)) {
        return {};
    }
    const std::int64_t low = bounds.columnInt(0);
    const std::int64_t high = bounds.columnInt(1);

    // Random numbers between the lowest and highest id, each rounded up to the next
    // resource that exists; a few extra draws make up for repeats and gaps.
    auto from = m_connection.prepare(
        "SELECT id, name, size, hash FROM resource WHERE id >= ?1 ORDER BY id LIMIT ?2");
    std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> pick(low, high);
    std::set<std::int64_t> taken;
    std::vector<Resource> found;
    const auto takeRows = [&](Statement& rows, std::int64_t start, std::int64_t limit) {
        rows.reset();
        rows.bindAll(start, limit);
        while (found.size() < count && rows.step()) {
            Resource resource = readResource(rows);
            if (taken.insert(resource.id).second) {
                found.push_back(std::move(resource));
            }
        }
    };
    for (std::size_t attempt = 0; attempt < count * 4 && found.size() < count; ++attempt) {
        takeRows(from, pick(generator), 1);
    }
    if (found.size() < count) {
        // A small catalogue, or ids bunched behind a wide gap, leaves the draws short.
        // Walk on in id order from a random point, round to the start: at most
        // `taken.size() + count` rows give every resource still missing, up to `count`.
        const std::int64_t start = pick(generator);
        const auto walkLimit = static_cast<std::int64_t>(taken.size() + count);
        takeRows(from, start, walkLimit);
        auto before = m_connection.prepare(
            "SELECT id, name, size, hash FROM resource WHERE id < ?1 ORDER BY id LIMIT ?2");
        takeRows(before, start, walkLimit);
        std::shuffle(found.begin(), found.end(), generator);
    }
    return found;
}

bool Catalogue::remove(const Ed2kLink& link)
{
    TransactionUnlessOpen transaction(m_connection);
    auto found = m_connection.prepare(
        "SELECT id, name, search_words FROM resource WHERE hash = ?1 AND size = ?2");
    found.bindAll(link.hash, link.size);
    if (!found.step()) {
        return false;
    }
    const std::int64_t id = found.columnInt(0);
    const std::string name = found.columnText(1);
    const std::optional<std::string> words =
        found.columnIsNull(2) ? std::nullopt : std::optional(found.columnText(2));
    found.reset();
    if (words) { // a resource not yet keyed has no index entry
        const KeyedName keyed = KeyedName::fromStored(*words);
        if (m_connection.dialect() == Dialect::Postgres) {
            PostgresSearchIndex(m_connection).remove(indexEntry(id, name, keyed));
        } else if (const std::string terms = indexTerms(keyed); !terms.empty()) {
            // The index keeps no text: an entry goes by its terms, as they were written.
            auto drop = m_connection.prepare("INSERT INTO resource_index(resource_index, rowid, "
                                             "terms) VALUES ('delete', ?1, ?2)");
            drop.bindAll(orderKey(static_cast<std::int64_t>(utf8::length(name)), id), terms);
            drop.run();
        }
    }
    auto drop = m_connection.prepare("DELETE FROM resource WHERE id = ?1");
    drop.bind(1, id);
    drop.run();
    transaction.commit();
    return true;
}

std::optional<Resource> Catalogue::find(std::int64_t id) const
{
    auto statement =
        m_connection.prepare("SELECT id, name, size, hash FROM resource WHERE id = ?1");
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readResource(statement);
}

std::int64_t Catalogue::size() const
{
    auto statement = m_connection.prepare("SELECT count(*) FROM resource");
    statement.step();
    return statement.columnInt(0);
}

std::int64_t Catalogue::completeKeys(const KeyingProgress& progress, std::int64_t batch)
{
    if (m_connection.dialect() == Dialect::Postgres) {
        return 0; // resources on PostgreSQL have had their keys from the start
    }
    const std::int64_t total = [&] {
        auto count =
            m_connection.prepare("SELECT count(*) FROM resource WHERE search_words IS NULL");
        count.step();
        return count.columnInt(0);
    }();
    std::int64_t done = 0;
    while (done < total) {
        Transaction transaction(m_connection);
        auto pending = m_connection.prepare(
            "SELECT id, name FROM resource WHERE search_words IS NULL ORDER BY id LIMIT ?1");
        pending.bind(1, batch);
        std::vector<std::pair<std::int64_t, std::string>> rows;
        while (pending.step()) {
            rows.emplace_back(pending.columnInt(0), pending.columnText(1));
        }
        for (const auto& [id, name] : rows) {
            storeKeys(m_connection, id, name);
        }
        transaction.commit();
        const auto inBatch = static_cast<std::int64_t>(rows.size());
        if (inBatch == 0) {
            break;
        }
        done += inBatch;
        if (progress) {
            progress(done, total);
        }
    }
    if (done > 0) {
        // Keying writes the index in many small segments; one merged segment reads faster.
        m_connection.exec("INSERT INTO resource_index(resource_index) VALUES ('optimize')");
    }
    return done;
}

std::int64_t Catalogue::completeIndex(const KeyingProgress& progress, std::int64_t batch)
{
    if (m_connection.dialect() != Dialect::Postgres) {
        return 0;
    }
    std::int64_t done = 0;
    std::int64_t total = -1;
    while (true) {
        Transaction transaction(m_connection);
        // The row lock takes servers starting together in turn, batch by batch.
        auto progressRow = m_connection.prepare(
            "SELECT indexed_through, pending_through FROM search_progress FOR UPDATE");
        progressRow.step();
        const std::int64_t from = progressRow.columnInt(0);
        const std::int64_t through = progressRow.columnInt(1);
        progressRow.reset();
        if (from >= through) {
            break;
        }
        if (total < 0) {
            auto count =
                m_connection.prepare("SELECT count(*) FROM resource WHERE id > ?1 AND id <= ?2");
            count.bindAll(from, through);
            count.step();
            total = count.columnInt(0);
        }
        auto pending = m_connection.prepare(
            "SELECT id, name, search_words FROM resource WHERE id > ?1 AND id <= ?2 "
            "ORDER BY id LIMIT ?3");
        pending.bindAll(from, through, batch);
        std::vector<IndexedResource> entries;
        std::int64_t last = through;
        while (pending.step()) {
            const std::int64_t id = pending.columnInt(0);
            const std::string name = pending.columnText(1);
            const KeyedName keyed = pending.columnIsNull(2)
                                        ? KeyedName::fromWords(searchKeyWords(name))
                                        : KeyedName::fromStored(pending.columnText(2));
            entries.push_back(indexEntry(id, name, keyed));
            last = id;
        }
        pending.reset();
        if (static_cast<std::int64_t>(entries.size()) < batch) {
            last = through;
        }
        PostgresSearchIndex(m_connection).add(entries);
        auto advance = m_connection.prepare("UPDATE search_progress SET indexed_through = ?1");
        advance.bind(1, last);
        advance.run();
        transaction.commit();
        done += static_cast<std::int64_t>(entries.size());
        if (progress && !entries.empty()) {
            progress(done, total);
        }
    }
    if (done > 0) {
        PostgresSearchIndex(m_connection).mergeAll();
    }
    return done;
}

} // namespace zorvane::server
