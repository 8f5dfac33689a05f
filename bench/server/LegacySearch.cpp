// SPDX-License-Identifier: GPL-3.0-or-later
#include "LegacySearch.h"

#include <algorithm>
#include <set>

#include "server/domain/Utf8.h"
#include "server/storage/Connection.h"

namespace zorvane::server {

namespace {

constexpr std::size_t kMaxWords = 16;
constexpr std::size_t kMinIndexWordLength = 3;
constexpr std::size_t kIndexCandidates = 1000;
constexpr std::int64_t kScanRows = 100000;

Resource readResource(const Statement& statement)
{
    Resource resource;
    resource.id = statement.columnInt(0);
    resource.link.name = statement.columnText(1);
    resource.link.size = statement.columnInt(2);
    resource.link.hash = statement.columnText(3);
    return resource;
}

std::string quotedPhrase(std::string_view word)
{
    std::string phrase = "\"";
    for (const char c : word) {
        phrase += c;
        if (c == '"') {
            phrase += '"';
        }
    }
    return phrase + '"';
}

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

} // namespace

void buildLegacyIndex(Connection& connection)
{
    auto exists = connection.prepare("SELECT 1 FROM sqlite_schema WHERE name = 'legacy_fts'");
    if (exists.step()) {
        return;
    }
    connection.exec("CREATE VIRTUAL TABLE legacy_fts USING fts5(name, content='resource', "
                    "content_rowid='id', tokenize='trigram');"
                    "INSERT INTO legacy_fts(legacy_fts) VALUES ('rebuild');");
}

std::vector<Resource> legacySearch(Connection& connection, std::string_view keywords,
                                   std::size_t limit)
{
    std::vector<std::string> indexWords;
    std::vector<std::string> shortWords;
    std::set<std::string> seen;
    for (auto& word : utf8::words(keywords)) {
        word = utf8::asciiLower(word);
        if (seen.size() == kMaxWords || !seen.insert(word).second) {
            continue;
        }
        (utf8::length(word) >= kMinIndexWordLength ? indexWords : shortWords)
            .push_back(std::move(word));
    }
    std::vector<Resource> found;
    if (limit == 0 || (indexWords.empty() && shortWords.empty())) {
        return found;
    }
    if (!indexWords.empty()) {
        std::string match;
        for (const auto& word : indexWords) {
            match += (match.empty() ? "" : " ") + quotedPhrase(word);
        }
        std::string sql = "SELECT r.id, r.name, r.size, r.hash FROM "
                          "(SELECT rowid AS id FROM legacy_fts WHERE legacy_fts MATCH ?1";
        for (std::size_t i = 0; i < shortWords.size(); ++i) {
            sql += " AND instr(lower(name), ?" + std::to_string(4 + i) + ") > 0";
        }
        sql += " LIMIT ?2) AS m JOIN resource AS r ON r.id = m.id "
               "ORDER BY length(r.name), r.id LIMIT ?3";
        auto statement = connection.prepare(sql);
        statement.bindAll(match, static_cast<std::int64_t>(kIndexCandidates),
                          static_cast<std::int64_t>(limit));
        for (std::size_t i = 0; i < shortWords.size(); ++i) {
            statement.bind(4 + static_cast<int>(i), shortWords[i]);
        }
        while (statement.step()) {
            found.push_back(readResource(statement));
        }
        return found;
    }
    std::string sql = "SELECT id, name, size, hash FROM resource "
                      "WHERE id < (SELECT min(id) FROM resource) + ?1";
    for (std::size_t i = 0; i < shortWords.size(); ++i) {
        sql += " AND name LIKE ?" + std::to_string(3 + i) + " ESCAPE '\\'";
    }
    sql += " LIMIT ?2";
    auto statement = connection.prepare(sql);
    statement.bindAll(kScanRows, static_cast<std::int64_t>(kIndexCandidates));
    for (std::size_t i = 0; i < shortWords.size(); ++i) {
        statement.bind(3 + static_cast<int>(i), containsPattern(shortWords[i]));
    }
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

} // namespace zorvane::server
