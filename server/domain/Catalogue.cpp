#include "server/domain/Catalogue.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <set>
#include <string>

#include "server/domain/Utf8.h"
#include "server/storage/SqliteConnection.h"

namespace zorvane::server {

namespace {

constexpr std::size_t kMaxWords = 16;
constexpr std::size_t kMinIndexWordLength = 3;

Resource readResource(const SqliteStatement& statement)
{
    Resource resource;
    resource.id = statement.columnInt(0);
    resource.link.name = statement.columnText(1);
    resource.link.size = statement.columnInt(2);
    resource.link.hash = statement.columnText(3);
    return resource;
}

/// A phrase of the full-text query language: the word in double quotes, inner quotes
/// doubled, so that no character of the word acts as an operator.
std::string quotedPhrase(std::string_view word)
{
    std::string phrase = "\"";
    for (const char c : word) {
        phrase += c;
        if (c == '"') {
            phrase += '"';
        }
    }
    phrase += '"';
    return phrase;
}

/// " AND name LIKE ?k ESCAPE '\\'" for each short word, parameters from `first`. Only for
/// the resource table itself: on the trigram table LIKE misses patterns of one or two
/// non-ASCII characters.
std::string likeConditions(std::size_t count, int first)
{
    std::string sql;
    for (std::size_t i = 0; i < count; ++i) {
        sql += " AND name LIKE ?" + std::to_string(first + static_cast<int>(i)) + " ESCAPE '\\'";
    }
    return sql;
}

/// " AND instr(lower(name), ?k) > 0" for each short word: the form used inside a query of
/// the trigram table, which cannot take it over as an index constraint.
std::string instrConditions(std::size_t count, int first)
{
    std::string sql;
    for (std::size_t i = 0; i < count; ++i) {
        sql += " AND instr(lower(name), ?" + std::to_string(first + static_cast<int>(i)) + ") > 0";
    }
    return sql;
}

} // namespace

std::string containsPattern(std::string_view word)
{
    std::string pattern = "%";
    for (const char c : word) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

Catalogue::Catalogue(SqliteConnection& connection) : Catalogue(connection, Limits{})
{}

Catalogue::Catalogue(SqliteConnection& connection, Limits limits)
    : m_connection(connection), m_limits(limits)
{}

Catalogue::AddOutcome Catalogue::add(const Ed2kLink& link)
{
    auto statement = m_connection.prepare(
        "INSERT INTO resource(name, size, hash, added_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(hash, size) DO NOTHING");
    statement.bindAll(link.name, link.size, link.hash,
                      static_cast<std::int64_t>(std::time(nullptr)));
    statement.run();
    return m_connection.changes() == 1 ? AddOutcome::Added : AddOutcome::AlreadyPresent;
}

std::vector<Resource> Catalogue::search(std::string_view keywords, std::size_t limit) const
{
    std::vector<std::string> indexWords;
    std::vector<std::string> shortWords;
    std::set<std::string> seen;
    for (auto& word : utf8::words(keywords)) {
        word = utf8::asciiLower(word);
        if (seen.size() == kMaxWords || !seen.insert(word).second) {
            continue;
        }
        if (utf8::length(word) >= kMinIndexWordLength) {
            indexWords.push_back(std::move(word));
        } else {
            shortWords.push_back(std::move(word));
        }
    }
    if (limit == 0 || (indexWords.empty() && shortWords.empty())) {
        return {};
    }
    if (!indexWords.empty()) {
        return searchIndex(indexWords, shortWords, limit);
    }
    return searchScan(shortWords, limit);
}

std::vector<Resource> Catalogue::searchIndex(const std::vector<std::string>& indexWords,
                                             const std::vector<std::string>& shortWords,
                                             std::size_t limit) const
{
    std::string match;
    for (const auto& word : indexWords) {
        match += (match.empty() ? "" : " ") + quotedPhrase(word);
    }
    // The first indexCandidates matches, shortest names first (a name made mostly of the
    // keywords is the better match). bm25 ranking would cost several times the lookup.
    const std::string sql = "SELECT r.id, r.name, r.size, r.hash FROM "
                            "(SELECT rowid AS id FROM resource_fts WHERE resource_fts MATCH ?1" +
                            instrConditions(shortWords.size(), 4) +
                            " LIMIT ?2) AS m JOIN resource AS r ON r.id = m.id "
                            "ORDER BY length(r.name), r.id LIMIT ?3";
    auto statement = m_connection.prepare(sql);
    statement.bindAll(match, static_cast<std::int64_t>(m_limits.indexCandidates),
                      static_cast<std::int64_t>(limit));
    for (std::size_t i = 0; i < shortWords.size(); ++i) {
        statement.bind(4 + static_cast<int>(i), shortWords[i]);
    }
    std::vector<Resource> found;
    while (statement.step()) {
        found.push_back(readResource(statement));
    }
    return found;
}

std::vector<Resource> Catalogue::searchScan(const std::vector<std::string>& shortWords,
                                            std::size_t limit) const
{
    // Bounded: only the first scanRows resources are read, and at most indexCandidates
    // matches are ranked (shorter names first, as for the index).
    const std::string sql = "SELECT id, name, size, hash FROM resource "
                            "WHERE id < (SELECT min(id) FROM resource) + ?1" +
                            likeConditions(shortWords.size(), 3) + " LIMIT ?2";
    auto statement = m_connection.prepare(sql);
    statement.bindAll(static_cast<std::int64_t>(m_limits.scanRows),
                      static_cast<std::int64_t>(m_limits.indexCandidates));
    for (std::size_t i = 0; i < shortWords.size(); ++i) {
        statement.bind(3 + static_cast<int>(i), containsPattern(shortWords[i]));
    }
    std::vector<Resource> found;
    while (statement.step()) {
        found.push_back(readResource(statement));
    }
    std::stable_sort(found.begin(), found.end(), [](const Resource& a, const Resource& b) {
        return utf8::length(a.link.name) < utf8::length(b.link.name);
    });
    if (found.size() > limit) {
        found.resize(limit);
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

} // namespace zorvane::server
