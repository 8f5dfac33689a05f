// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the catalogue's resources are kept, with the search index that finds them. The
// catalogue says what each resource is found by (its search words, its index terms and
// its weight); the store keeps that beside the resource, and reads back the resources
// that have every term of a list, in index order: ascending weight, then newer (higher
// ids) first. Rows and index are kept in step: each call that writes does so in the
// caller's transaction, or in one of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::server {

class Connection;

/// A resource as stored.
struct StoredResource
{
    std::int64_t id = 0;
    std::string name;
    std::int64_t size = 0;
    std::string hash;
    /// The search words as stored; none for a resource stored without them (by an
    /// earlier version), and none where a read does not say it gives them.
    std::optional<std::string> searchWords;
};

/// What a resource is found by.
struct SearchEntry
{
    std::string words;              ///< the search words as they are stored
    std::int64_t weight = 0;        ///< its place in the index order; 0 to 2^20 - 1
    std::vector<std::string> terms; ///< its index terms, each once; none for no entry
};

/// A resource to add, with what it is found by.
struct NewResource
{
    std::string name;
    std::int64_t size = 0;
    std::string hash;
    SearchEntry entry;
};

/// One search's read of the index, in passes: each pass has a list of terms, and yields
/// the resources having every one of them. On PostgreSQL every pass reads through one
/// snapshot, and the posting blocks all of them decode share one bound.
class IndexSearch
{
public:
    /// Takes one candidate (its search words given); false stops the pass.
    using Take = std::function<bool(StoredResource)>;

    virtual ~IndexSearch() = default;

    /// Hands the resources of pass `pass` to `take` in index order, until it returns
    /// false, or `most` were handed (an engine may read ahead in slices: `wanted`, the
    /// results still wanted, sizes the first), or the block bound is reached.
    virtual void candidates(std::size_t pass, std::size_t wanted, std::size_t most,
                            const Take& take) = 0;

    /// True once the block bound stopped a pass before it was done.
    virtual bool cutShort() const = 0;
};

class CatalogueStore
{
public:
    /// What a stored resource is found by, from its search words when it has them, else
    /// from its name: the catalogue's rules.
    using EntryOf = std::function<SearchEntry(const StoredResource&)>;
    /// Called after each batch of the work that completes an older database: done, total.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    virtual ~CatalogueStore() = default;

    /// Adds the resources whose hash and size are not stored yet (the first of
    /// duplicates within `resources`), with their entries; returns the number added.
    virtual std::int64_t add(const std::vector<NewResource>& resources, std::int64_t addedAt) = 0;

    /// Removes the resource with that hash and size and its index entry (`entryOf` says
    /// which, for a resource that has search words); false when there is none.
    virtual bool remove(std::string_view hash, std::int64_t size, const EntryOf& entryOf) = 0;

    virtual std::optional<StoredResource> find(std::int64_t id) const = 0;
    virtual std::int64_t count() const = 0;

    /// The lowest and the highest id; none when the catalogue is empty.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> idRange() const = 0;
    /// Up to `limit` resources with ids at or above `id`, ascending.
    virtual std::vector<StoredResource> atOrAbove(std::int64_t id, std::int64_t limit) const = 0;
    /// Up to `limit` resources with ids below `id`, ascending.
    virtual std::vector<StoredResource> below(std::int64_t id, std::int64_t limit) const = 0;

    /// A search through the index in passes, one per list of `passTerms` (each list not
    /// empty), decoding at most `blockBound` posting blocks where the engine keeps them.
    virtual std::unique_ptr<IndexSearch> search(std::vector<std::vector<std::string>> passTerms,
                                                std::size_t blockBound) const = 0;

    /// Gives resources stored without search words their words and index entries, in
    /// batches of `batch`, each committed on its own, then compacts the index; returns
    /// the number given. Nothing to do on PostgreSQL, where every resource has its words.
    virtual std::int64_t completeKeys(const EntryOf& entryOf, const Progress& progress,
                                      std::int64_t batch) = 0;

    /// Enters the resources that an older PostgreSQL database holds outside the index,
    /// in batches committed one by one (the next run carries on after an interrupted
    /// one), then compacts the index; returns the number entered. Nothing to do on
    /// SQLite, whose index is written with the search words.
    virtual std::int64_t completeIndex(const EntryOf& entryOf, const Progress& progress,
                                       std::int64_t batch) = 0;

    /// Brings the index into its fastest form to read, as after a bulk import.
    virtual void compactIndex() = 0;
};

/// The store for the connection's engine; it uses the connection while it lives.
std::unique_ptr<CatalogueStore> makeCatalogueStore(Connection& connection);

} // namespace zorvane::server
