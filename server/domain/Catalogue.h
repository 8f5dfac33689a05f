// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The resources the services offer: adding them, finding them by keywords, picking
// random ones and reading one by its number. The catalogue holds the rules (search keys,
// index terms, ranking, the bounds of a search); its store (server/storage) keeps the
// resources and the search index on the database's engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/domain/Ed2kLink.h"
#include "server/storage/CatalogueStore.h"

namespace zorvane::server {

class Connection;

struct Resource
{
    std::int64_t id = 0;
    Ed2kLink link;
};

/// How much one search may read before it stops with what it has found: the candidates
/// the index yields (each checked against the keywords, its row read) and, on
/// PostgreSQL, the posting blocks decoded. Keywords whose index terms are common but that
/// match few names would otherwise read a large part of the catalogue.
struct SearchBounds
{
    std::size_t candidates = 2'000;
    std::size_t blocks = 400;

    /// Bounds for `candidates`, with a fifth as many blocks, and at least 256 of them (an
    /// index in many segments has a block of a term in each).
    static SearchBounds forCandidates(std::size_t candidates)
    {
        return {candidates, candidates / 5 > 256 ? candidates / 5 : 256};
    }
};

/// What a search found, and whether it stopped at its bounds before it was done.
struct SearchOutcome
{
    std::vector<Resource> resources;
    bool cutShort = false; ///< more results may exist than those found
};

class Catalogue
{
public:
    enum class AddOutcome
    {
        Added,
        AlreadyPresent, ///< a resource with the same hash and size exists
    };

    /// Called while keys are made for resources stored without them: done and total.
    using KeyingProgress = std::function<void(std::int64_t done, std::int64_t total)>;

    explicit Catalogue(Connection& connection);

    AddOutcome add(const Ed2kLink& link);
    /// Adds many links at once (one statement on PostgreSQL); returns the number added.
    std::int64_t addBatch(const std::vector<Ed2kLink>& links);

    /// Resources whose search keys contain the key of every blank-separated word of
    /// `keywords` (see SearchKey.h), at most `limit`, ranked: the name's key equal to the
    /// keywords' keys joined, then starting with them, then each keyword starting a word
    /// of the name, then the rest; within a rank shorter names first, then newer ones.
    /// Nothing when no keyword has a non-empty key. Within the default bounds; see
    /// searchWithin for whether it was cut short.
    std::vector<Resource> search(std::string_view keywords, std::size_t limit) const;

    /// The same search, stopped where it reaches `bounds`: the results found until then,
    /// in their order, and cutShort set.
    SearchOutcome searchWithin(std::string_view keywords, std::size_t limit,
                               const SearchBounds& bounds = {}) const;

    /// Up to `count` different resources picked at random.
    std::vector<Resource> random(std::size_t count) const;

    std::optional<Resource> find(std::int64_t id) const;

    /// Removes the resource with the link's hash and size (its name does not matter) and
    /// its search index entries, in the caller's transaction or one of its own; false
    /// when there is none.
    bool remove(const Ed2kLink& link);
    std::int64_t size() const;

    /// Makes the search keys of resources stored without them (a database of an earlier
    /// version), in batches of `batch`, each committed on its own: an interrupted run
    /// loses nothing and the next one carries on. Returns the number keyed.
    std::int64_t completeKeys(const KeyingProgress& progress, std::int64_t batch = 5000);

    /// On PostgreSQL, enters the resources of a database of an earlier version into the
    /// search index, in batches committed one by one (the next run carries on after an
    /// interrupted one), then merges the index into one piece. Returns the number entered;
    /// nothing to do on SQLite, whose index is kept with the keys.
    std::int64_t completeIndex(const KeyingProgress& progress, std::int64_t batch = 5000);

    /// Brings the search index into its fastest form to read, as after a bulk import.
    void compactIndex();

private:
    std::unique_ptr<CatalogueStore> m_store;
};

} // namespace zorvane::server
