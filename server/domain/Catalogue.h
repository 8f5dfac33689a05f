#pragma once

// The resources the services offer: adding them, finding them by keywords, picking
// random ones and reading one by its number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/domain/Ed2kLink.h"

namespace zorvane::server {

class SqliteConnection;

/// A LIKE pattern (with ESCAPE '\') that finds `word` anywhere in a text, its % and _
/// taken literally.
std::string containsPattern(std::string_view word);

struct Resource
{
    std::int64_t id = 0;
    Ed2kLink link;
};

class Catalogue
{
public:
    /// Bounds on the work of one search.
    struct Limits
    {
        /// Matches ranked per search; the best of them are returned.
        std::size_t indexCandidates = 1000;
        /// Rows read by the scan used when every keyword is shorter than three characters.
        std::size_t scanRows = 100000;
    };

    enum class AddOutcome
    {
        Added,
        AlreadyPresent, ///< a resource with the same hash and size exists
    };

    explicit Catalogue(SqliteConnection& connection);
    Catalogue(SqliteConnection& connection, Limits limits);

    AddOutcome add(const Ed2kLink& link);

    /// Resources whose names contain every blank-separated word of `keywords` (ASCII
    /// letters without regard to case), best matches (shortest names) first, at most
    /// `limit`. Words of three or more characters go through the trigram index; shorter
    /// ones are checked on the names themselves (the trigram index cannot answer them),
    /// by a bounded scan when no word is long enough for the index.
    std::vector<Resource> search(std::string_view keywords, std::size_t limit) const;

    /// Up to `count` different resources picked at random.
    std::vector<Resource> random(std::size_t count) const;

    std::optional<Resource> find(std::int64_t id) const;
    std::int64_t size() const;

private:
    std::vector<Resource> searchIndex(const std::vector<std::string>& indexWords,
                                      const std::vector<std::string>& shortWords,
                                      std::size_t limit) const;
    std::vector<Resource> searchScan(const std::vector<std::string>& shortWords,
                                     std::size_t limit) const;

    SqliteConnection& m_connection;
    Limits m_limits;
};

} // namespace zorvane::server
