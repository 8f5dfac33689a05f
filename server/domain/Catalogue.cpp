#include "server/domain/Catalogue.h"

#include <ctime>
#include <random>
#include <set>
#include <string>

#include "server/domain/CatalogueTerms.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"
#include "server/storage/SqliteConnection.h"
#include "server/storage/SqliteTransaction.h"

namespace zorvane::server {

namespace {

Resource readResource(const SqliteStatement& statement)
{
    Resource resource;
    resource.id = statement.columnInt(0);
    resource.link.name = statement.columnText(1);
    resource.link.size = statement.columnInt(2);
    resource.link.hash = statement.columnText(3);
    return resource;
}

/// Stores the key words of resource `id` and its index terms.
void storeKeys(SqliteConnection& connection, std::int64_t id, const std::string& name)
{
    const KeyedName keyed = KeyedName::fromWords(searchKeyWords(name));
    auto& update = connection.cached("UPDATE resource SET search_words = ?1 WHERE id = ?2");
    update.bindAll(keyed.stored(), id);
    update.run();
    const std::string terms = indexTerms(keyed);
    if (terms.empty()) {
        return; // nothing to find it by
    }
    auto& index = connection.cached("INSERT INTO resource_index(rowid, terms) VALUES (?1, ?2)");
    index.bindAll(orderKey(static_cast<std::int64_t>(utf8::length(name)), id), terms);
    index.run();
}

} // namespace

Catalogue::Catalogue(SqliteConnection& connection) : m_connection(connection)
{}

Catalogue::AddOutcome Catalogue::add(const Ed2kLink& link)
{
    auto& statement = m_connection.cached(
        "INSERT INTO resource(name, size, hash, added_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(hash, size) DO NOTHING");
    statement.bindAll(link.name, link.size, link.hash,
                      static_cast<std::int64_t>(std::time(nullptr)));
    statement.run();
    if (m_connection.changes() != 1) {
        return AddOutcome::AlreadyPresent;
    }
    storeKeys(m_connection, m_connection.lastInsertRowId(), link.name);
    return AddOutcome::Added;
}

std::vector<Resource> Catalogue::search(std::string_view keywords, std::size_t limit) const
{
    const std::vector<std::string> keys = keywordKeys(keywords);
    std::vector<Resource> found;
    if (keys.empty() || limit == 0) {
        return found;
    }
    // The index is read in its order (shorter names first, then newer), once per rank;
    // each pass keeps the candidates of exactly its rank, so the better ranks, read
    // before, are not taken twice.
    auto& statement = m_connection.cached(
        "SELECT r.id, r.name, r.size, r.hash, r.search_words FROM resource_index AS m "
        "JOIN resource AS r ON r.id = ?2 - (m.rowid & ?2) "
        "WHERE resource_index MATCH ?1 ORDER BY m.rowid");
    // A statement left part-way would hold its read snapshot with the connection.
    struct ResetOnExit
    {
        SqliteStatement& statement;
        ~ResetOnExit() { statement.reset(); }
    } resetOnExit{statement};
    for (const MatchRank rank : kMatchRanks) {
        statement.reset();
        statement.bindAll(rankQuery(rank, keys), kMaxIndexedId);
        while (found.size() < limit && statement.step()) {
            if (rankOf(KeyedName::fromStored(statement.columnText(4)), keys) == rank) {
                found.push_back(readResource(statement));
            }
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
        SqliteTransaction transaction(m_connection);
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

} // namespace zorvane::server
