// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue store on SQLite: the index is the FTS5 table resource_index, which keeps
// no text, only each resource's terms under its order key (the rowid).

#include "server/storage/Connection.h"
#include "server/storage/OrderKey.h"
#include "server/storage/SqlCatalogueStore.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

/// The terms separated by blanks: the index's input.
std::string termText(const std::vector<std::string>& terms)
{
    std::string text;
    for (const auto& term : terms) {
        text += (text.empty() ? "" : " ") + term;
    }
    return text;
}

/// The full-text query that matches the rows having every one of `terms`, each quoted.
std::string matchAll(const std::vector<std::string>& terms)
{
    std::string query;
    for (const auto& term : terms) {
        // Terms are letters and hexadecimal digits: nothing to escape.
        query += (query.empty() ? "\"" : " \"") + term + "\"";
    }
    return query;
}

/// A statement left part-way would hold its read snapshot with the connection.
struct ResetOnExit
{
    Statement& statement;
    ~ResetOnExit() { statement.reset(); }
};

class SqliteIndexSearch final : public IndexSearch
{
public:
    SqliteIndexSearch(Connection& connection, std::vector<std::vector<std::string>> passTerms)
        : m_connection(connection), m_passTerms(std::move(passTerms))
    {}

    void candidates(std::size_t pass, std::size_t /*wanted*/, std::size_t /*most*/,
                    const Take& take) override
    {
        const auto& terms = m_passTerms.at(pass);
        if (terms.empty()) {
            return;
        }
        auto& statement = m_connection.cached(
            "SELECT r.id, r.name, r.size, r.hash, r.search_words FROM resource_index AS m "
            "JOIN resource AS r ON r.id = ?2 - (m.rowid & ?2) "
            "WHERE resource_index MATCH ?1 ORDER BY m.rowid");
        const ResetOnExit resetOnExit{statement};
        statement.bindAll(matchAll(terms), kMaxIndexedId);
        while (statement.step()) {
            StoredResource resource{statement.columnInt(0), statement.columnText(1),
                                    statement.columnInt(2), statement.columnText(3),
                                    statement.columnText(4)};
            if (!take(std::move(resource))) {
                return;
            }
        }
    }

    bool cutShort() const override { return false; } // no blocks to count

private:
    Connection& m_connection;
    const std::vector<std::vector<std::string>> m_passTerms;
};

} // namespace

SqliteCatalogueStore::SqliteCatalogueStore(Connection& connection) : SqlCatalogueStore(connection)
{}

void SqliteCatalogueStore::storeEntry(std::int64_t id, const SearchEntry& entry)
{
    auto& update = connection().cached("UPDATE resource SET search_words = ?1 WHERE id = ?2");
    update.bindAll(entry.words, id);
    update.run();
    if (entry.terms.empty()) {
        return; // nothing to find it by
    }
    auto& index = connection().cached("INSERT INTO resource_index(rowid, terms) VALUES (?1, ?2)");
    index.bindAll(orderKey(entry.weight, id), termText(entry.terms));
    index.run();
}

std::int64_t SqliteCatalogueStore::add(const std::vector<NewResource>& resources,
                                       std::int64_t addedAt)
{
    TransactionUnlessOpen transaction(connection());
    std::int64_t added = 0;
    for (const auto& resource : resources) {
        auto& statement = connection().cached(
            "INSERT INTO resource(name, size, hash, added_at) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT(hash, size) DO NOTHING RETURNING id");
        statement.bindAll(resource.name, resource.size, resource.hash, addedAt);
        if (!statement.step()) {
            continue; // present already
        }
        const std::int64_t id = statement.columnInt(0);
        statement.run();
        storeEntry(id, resource.entry);
        ++added;
    }
    transaction.commit();
    return added;
}

void SqliteCatalogueStore::removeEntry(std::int64_t id, const SearchEntry& entry)
{
    if (entry.terms.empty()) {
        return;
    }
    // The index keeps no text: an entry goes by its terms, as they were written.
    auto drop = connection().prepare(
        "INSERT INTO resource_index(resource_index, rowid, terms) VALUES ('delete', ?1, ?2)");
    drop.bindAll(orderKey(entry.weight, id), termText(entry.terms));
    drop.run();
}

std::unique_ptr<IndexSearch>
SqliteCatalogueStore::search(std::vector<std::vector<std::string>> passTerms,
                             std::size_t /*blockBound*/) const
{
    return std::make_unique<SqliteIndexSearch>(connection(), std::move(passTerms));
}

std::int64_t SqliteCatalogueStore::completeKeys(const EntryOf& entryOf, const Progress& progress,
                                                std::int64_t batch)
{
    const std::int64_t total = [&] {
        auto count =
            connection().prepare("SELECT count(*) FROM resource WHERE search_words IS NULL");
        count.step();
        return count.columnInt(0);
    }();
    std::int64_t done = 0;
    while (done < total) {
        Transaction transaction(connection());
        auto pending = connection().prepare(
            "SELECT id, name, size, hash FROM resource WHERE search_words IS NULL "
            "ORDER BY id LIMIT ?1");
        pending.bind(1, batch);
        std::vector<StoredResource> rows;
        while (pending.step()) {
            rows.push_back({pending.columnInt(0), pending.columnText(1), pending.columnInt(2),
                            pending.columnText(3), std::nullopt});
        }
        for (const auto& row : rows) {
            storeEntry(row.id, entryOf(row));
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
        compactIndex();
    }
    return done;
}

std::int64_t SqliteCatalogueStore::completeIndex(const EntryOf& /*entryOf*/,
                                                 const Progress& /*progress*/,
                                                 std::int64_t /*batch*/)
{
    return 0; // the index is written with the search words: see completeKeys
}

void SqliteCatalogueStore::compactIndex()
{
    connection().exec("INSERT INTO resource_index(resource_index) VALUES ('optimize')");
}

} // namespace zorvane::server
