// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Catalogue.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "server/domain/CatalogueTerms.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"

namespace zorvane::server {

namespace {

Resource toResource(StoredResource stored)
{
    Resource resource;
    resource.id = stored.id;
    resource.link.name = std::move(stored.name);
    resource.link.size = stored.size;
    resource.link.hash = std::move(stored.hash);
    return resource;
}

KeyedName keyedNameOf(const StoredResource& resource)
{
    return resource.searchWords ? KeyedName::fromStored(*resource.searchWords)
                                : KeyedName::fromWords(searchKeyWords(resource.name));
}

/// What a resource is found by: the words of its name's search key, the index terms they
/// give, and its place in the index order (shorter names first; the index puts newer
/// ones first among equals).
SearchEntry searchEntry(const std::string& name, const KeyedName& keyed)
{
    return {keyed.stored(), static_cast<std::int64_t>(utf8::length(name)), indexTermList(keyed)};
}

SearchEntry entryOf(const StoredResource& resource)
{
    return searchEntry(resource.name, keyedNameOf(resource));
}

std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

Catalogue::Catalogue(Connection& connection) : m_store(makeCatalogueStore(connection))
{}

Catalogue::AddOutcome Catalogue::add(const Ed2kLink& link)
{
    return addBatch({link}) == 1 ? AddOutcome::Added : AddOutcome::AlreadyPresent;
}

std::int64_t Catalogue::addBatch(const std::vector<Ed2kLink>& links)
{
    std::vector<NewResource> resources;
    resources.reserve(links.size());
    for (const auto& link : links) {
        const KeyedName keyed = KeyedName::fromWords(searchKeyWords(link.name));
        resources.push_back({link.name, link.size, link.hash, searchEntry(link.name, keyed)});
    }
    return m_store->add(resources, now());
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
    // One pass through the index per rank, best first, each with the terms that every
    // name of its rank has.
    std::vector<std::vector<std::string>> passTerms;
    for (const MatchRank rank : kMatchRanks) {
        passTerms.push_back(rankTerms(rank, keys));
    }
    const auto index = m_store->search(std::move(passTerms), bounds.blocks);
    // The candidates are read in the index order (shorter names first, then newer), once
    // per rank; each pass keeps those of exactly its rank, so the better ranks, read
    // before, are not taken twice. Every candidate read counts against the bound, those
    // of earlier passes included.
    std::size_t candidates = 0;
    for (std::size_t pass = 0; pass < std::size(kMatchRanks) && !outcome.cutShort; ++pass) {
        const MatchRank rank = kMatchRanks[pass];
        const auto take = [&](StoredResource candidate) {
            if (rankOf(KeyedName::fromStored(candidate.searchWords.value_or("")), keys) == rank) {
                found.push_back(toResource(std::move(candidate)));
            }
            if (found.size() < limit && ++candidates >= bounds.candidates) {
                outcome.cutShort = true;
            }
            return found.size() < limit && !outcome.cutShort;
        };
        index->candidates(pass, limit - found.size(), bounds.candidates - candidates, take);
        outcome.cutShort = outcome.cutShort || index->cutShort();
        if (found.size() == limit) {
            break;
        }
    }
    return outcome;
}

std::vector<Resource> Catalogue::random(std::size_t count) const
{
    const auto range = m_store->idRange();
    if (!range) {
        return {};
    }
    const auto [low, high] = *range;

    // Random numbers between the lowest and highest id, each rounded up to the next
    // resource that exists; a few extra draws make up for repeats and gaps.
    std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> pick(low, high);
    std::set<std::int64_t> taken;
    std::vector<Resource> found;
    const auto takeRows = [&](std::vector<StoredResource> rows) {
        for (auto& row : rows) {
            if (found.size() == count) {
                break;
            }
            if (taken.insert(row.id).second) {
                found.push_back(toResource(std::move(row)));
            }
        }
    };
    for (std::size_t attempt = 0; attempt < count * 4 && found.size() < count; ++attempt) {
        takeRows(m_store->atOrAbove(pick(generator), 1));
    }
    if (found.size() < count) {
        // A small catalogue, or ids bunched behind a wide gap, leaves the draws short.
        // Walk on in id order from a random point, round to the start: at most
        // `taken.size() + count` rows give every resource still missing, up to `count`.
        const std::int64_t start = pick(generator);
        const auto walkLimit = static_cast<std::int64_t>(taken.size() + count);
        takeRows(m_store->atOrAbove(start, walkLimit));
        takeRows(m_store->below(start, walkLimit));
        std::shuffle(found.begin(), found.end(), generator);
    }
    return found;
}

bool Catalogue::remove(const Ed2kLink& link)
{
    return m_store->remove(link.hash, link.size, entryOf);
}

std::optional<Resource> Catalogue::find(std::int64_t id) const
{
    auto stored = m_store->find(id);
    if (!stored) {
        return std::nullopt;
    }
    return toResource(std::move(*stored));
}

std::int64_t Catalogue::size() const
{
    return m_store->count();
}

std::int64_t Catalogue::completeKeys(const KeyingProgress& progress, std::int64_t batch)
{
    return m_store->completeKeys(entryOf, progress, batch);
}

std::int64_t Catalogue::completeIndex(const KeyingProgress& progress, std::int64_t batch)
{
    return m_store->completeIndex(entryOf, progress, batch);
}

void Catalogue::compactIndex()
{
    m_store->compactIndex();
}

} // namespace zorvane::server
