#include "server/domain/Catalogue.h"

#include <ctime>
#include <random>
#include <set>
#include <string>

#include "server/domain/CatalogueTerms.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"
#include "server/storage/Connection.h"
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

/// Characters of a key that the PostgreSQL prefix and word start columns keep.
constexpr std::int64_t kStoredPrefix = 64;

/// A text array literal of PostgreSQL, every item quoted.
std::string textArray(const std::vector<std::string>& items)
{
    std::string literal = "{";
    for (const auto& item : items) {
        literal += literal.size() > 1 ? ",\"" : "\"";
        for (const char c : item) {
            if (c == '"' || c == '\\') {
                literal += '\\';
            }
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

/// The key from each word start on, at most kStoredPrefix characters each, every one
/// behind a blank (a key holds none): " darkstar2019 star2019 2019".
std::string wordStartPrefixes(const KeyedName& keyed)
{
    std::string prefixes;
    for (const std::size_t start : keyed.wordStarts) {
        std::size_t end = start;
        for (std::int64_t count = 0; end < keyed.key.size() && count < kStoredPrefix; ++count) {
            ++end;
            while (end < keyed.key.size() &&
                   (static_cast<unsigned char>(keyed.key[end]) & 0xC0) == 0x80) {
                ++end;
            }
        }
        prefixes += ' ';
        prefixes.append(keyed.key, start, end - start);
    }
    return prefixes;
}

/// Stores the key words of resource `id` and its index entry.
void storeKeys(Connection& connection, std::int64_t id, const std::string& name)
{
    const KeyedName keyed = KeyedName::fromWords(searchKeyWords(name));
    const auto length = static_cast<std::int64_t>(utf8::length(name));
    if (connection.dialect() == Dialect::Postgres) {
        auto& update = connection.cached(
            "UPDATE resource SET search_words = ?1, search_key = ?2, name_length = ?3, "
            "word_starts = ?4 WHERE id = ?5");
        update.bindAll(keyed.stored(), keyed.key, length, wordStartPrefixes(keyed), id);
        update.run();
        return;
    }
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

/// The PostgreSQL condition that candidates of `rank` meet, keyword keys from parameter 2.
std::string postgresCondition(MatchRank rank, std::size_t keyCount)
{
    const auto param = [](std::size_t i) { return "?" + std::to_string(i + 2); };
    std::string contains;
    for (std::size_t i = 0; i < keyCount; ++i) {
        // Keys hold no % or _ (removed as punctuation): LIKE takes them literally.
        contains +=
            (i == 0 ? "" : " AND ") + std::string("search_key LIKE '%' || ") + param(i) + " || '%'";
    }
    const std::string all = "?" + std::to_string(keyCount + 2);
    switch (rank) {
    case MatchRank::Exact:
        return "left(search_key, 64) = left(" + all + ", 64) AND search_key = " + all;
    case MatchRank::Prefix:
        return "left(search_key, 64) LIKE left(" + all +
               ", 64) || '%' AND starts_with(search_key, " + all + ")";
    case MatchRank::WordStart: {
        std::string condition = contains;
        for (std::size_t i = 0; i < keyCount; ++i) {
            condition += " AND word_starts LIKE '% ' || left(" + param(i) + ", 64) || '%'";
        }
        return condition;
    }
    case MatchRank::Contains:
        return contains;
    }
    return contains;
}

/// Resources first in the index order that the PostgreSQL search reads before it turns
/// to the trigram indexes: enough for a common keyword, cheap for a rare one.
constexpr std::int64_t kPostgresHead = 4000;

/// Candidates of `rank` and better from PostgreSQL, in the index order, until `take`
/// returns false.
///
/// The planner would read a common keyword through the order index and a rare one
/// through a trigram index, but keywords common only among long names (music, books)
/// fool it into scanning most of the table in order. So the word start and anywhere
/// ranks first read the head of the order (kPostgresHead resources); only when that
/// does not fill the results does a query go through the trigram indexes, its order
/// given as an expression that no index provides, and then in growing slices, as each
/// answer comes whole. The head's matches are the first rows of that answer.
template <typename Take>
void postgresCandidates(Connection& connection, MatchRank rank,
                        const std::vector<std::string>& keys, std::size_t wanted, const Take& take)
{
    std::string all;
    for (const auto& key : keys) {
        all += key;
    }
    const std::string condition = postgresCondition(rank, keys.size());
    const auto bindKeys = [&](Statement& statement) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            statement.bind(static_cast<int>(i) + 2, keys[i]);
        }
        statement.bind(static_cast<int>(keys.size()) + 2, all);
    };
    const bool indexed = rank == MatchRank::Exact || rank == MatchRank::Prefix;
    std::int64_t delivered = 0;
    if (!indexed) {
        auto& head = connection.cached(
            "SELECT id, name, size, hash, search_words FROM (SELECT id, name, size, hash, "
            "search_words, search_key, word_starts, name_length FROM resource ORDER BY "
            "name_length, id DESC LIMIT ?1) AS head WHERE " +
            condition + " ORDER BY name_length, id DESC");
        const ResetOnExit resetOnExit{head};
        head.bind(1, kPostgresHead);
        bindKeys(head);
        while (head.step()) {
            ++delivered;
            if (!take(readResource(head), KeyedName::fromStored(head.columnText(4)))) {
                return;
            }
        }
    }
    const std::string sql = "SELECT id, name, size, hash, search_words FROM resource WHERE " +
                            condition +
                            (indexed ? " ORDER BY name_length, id DESC LIMIT ?1"
                                     : " ORDER BY name_length + 0, id DESC LIMIT ?1");
    std::int64_t skipped = delivered;
    for (auto slice = static_cast<std::int64_t>(wanted) + delivered + 16;; slice *= 4) {
        auto& statement = connection.cached(sql);
        const ResetOnExit resetOnExit{statement};
        statement.bind(1, slice);
        bindKeys(statement);
        std::int64_t row = 0;
        while (statement.step()) {
            if (row++ < skipped) {
                continue;
            }
            if (!take(readResource(statement), KeyedName::fromStored(statement.columnText(4)))) {
                return;
            }
        }
        if (row < slice) {
            return; // all read
        }
        skipped = row;
    }
}

} // namespace

Catalogue::Catalogue(Connection& connection) : m_connection(connection)
{}

Catalogue::AddOutcome Catalogue::add(const Ed2kLink& link)
{
    if (m_connection.dialect() == Dialect::Postgres) {
        // The keys go with the row: one round trip to the server.
        const KeyedName keyed = KeyedName::fromWords(searchKeyWords(link.name));
        auto& insert = m_connection.cached(
            "INSERT INTO resource(name, size, hash, added_at, search_words, search_key, "
            "name_length, word_starts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
            "ON CONFLICT(hash, size) DO NOTHING");
        insert.bindAll(link.name, link.size, link.hash,
                       static_cast<std::int64_t>(std::time(nullptr)), keyed.stored(), keyed.key,
                       static_cast<std::int64_t>(utf8::length(link.name)),
                       wordStartPrefixes(keyed));
        insert.run();
        return m_connection.changes() == 1 ? AddOutcome::Added : AddOutcome::AlreadyPresent;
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
    // One statement for the whole batch: each column goes as one array.
    std::vector<std::string> names, sizes, hashes, words, keys, lengths, starts;
    for (const auto& link : links) {
        const KeyedName keyed = KeyedName::fromWords(searchKeyWords(link.name));
        names.push_back(link.name);
        sizes.push_back(std::to_string(link.size));
        hashes.push_back(link.hash);
        words.push_back(keyed.stored());
        keys.push_back(keyed.key);
        lengths.push_back(std::to_string(utf8::length(link.name)));
        starts.push_back(wordStartPrefixes(keyed));
    }
    auto& statement = m_connection.cached(
        "INSERT INTO resource(name, size, hash, added_at, search_words, search_key, name_length, "
        "word_starts) SELECT n, s, h, ?8, w, k, l, ws FROM unnest(CAST(?1 AS TEXT[]), "
        "CAST(?2 AS BIGINT[]), CAST(?3 AS TEXT[]), CAST(?4 AS TEXT[]), CAST(?5 AS TEXT[]), "
        "CAST(?6 AS INTEGER[]), CAST(?7 AS TEXT[])) AS b(n, s, h, w, k, l, ws) "
        "ON CONFLICT DO NOTHING");
    statement.bindAll(textArray(names), textArray(sizes), textArray(hashes), textArray(words),
                      textArray(keys), textArray(lengths), textArray(starts),
                      static_cast<std::int64_t>(std::time(nullptr)));
    statement.run();
    return m_connection.changes();
}

std::vector<Resource> Catalogue::search(std::string_view keywords, std::size_t limit) const
{
    const std::vector<std::string> keys = keywordKeys(keywords);
    std::vector<Resource> found;
    if (keys.empty() || limit == 0) {
        return found;
    }
    // The candidates are read in the index order (shorter names first, then newer), once
    // per rank; each pass keeps those of exactly its rank, so the better ranks, read
    // before, are not taken twice.
    for (const MatchRank rank : kMatchRanks) {
        const auto take = [&](Resource resource, const KeyedName& keyed) {
            if (rankOf(keyed, keys) == rank) {
                found.push_back(std::move(resource));
            }
            return found.size() < limit;
        };
        if (m_connection.dialect() == Dialect::Postgres) {
            // Higher ranks found before come again in the stream: up to `limit` rows in all.
            postgresCandidates(m_connection, rank, keys, limit, take);
        } else {
            sqliteCandidates(m_connection, rank, keys, take);
        }
        if (found.size() == limit) {
            break;
        }
    }
    return found;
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
    auto next = m_connection.prepare(
        "SELECT id, name, size, hash FROM resource WHERE id >= ?1 ORDER BY id LIMIT 1");
    std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> pick(low, high);
    std::set<std::int64_t> taken;
    std::vector<Resource> found;
    for (std::size_t attempt = 0; attempt < count * 4 && found.size() < count; ++attempt) {
        next.reset();
        next.bind(1, pick(generator));
        if (next.step()) {
            Resource resource = readResource(next);
            if (taken.insert(resource.id).second) {
                found.push_back(std::move(resource));
            }
        }
    }
    return found;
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
    if (done > 0 && m_connection.dialect() == Dialect::Sqlite) {
        // Keying writes the index in many small segments; one merged segment reads faster.
        m_connection.exec("INSERT INTO resource_index(resource_index) VALUES ('optimize')");
    }
    return done;
}

} // namespace zorvane::server
