// SPDX-License-Identifier: GPL-3.0-or-later
// The result lists kept for the site's pages: one search per keyword while it is fresh
// and the catalogue unchanged, a bound on memory with the least recently used lists
// dropped first, failures passed on and not kept, and callers of a list being searched
// waiting for it.

#include "server/domain/SearchResultCache.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace zorvane::server;

namespace {

/// A result list of `count` resources named after `word`.
SearchOutcome listOf(const std::string& word, int count)
{
    SearchOutcome outcome;
    for (int i = 0; i < count; ++i) {
        Resource resource;
        resource.id = i + 1;
        resource.link.name = word + "." + std::to_string(i) + ".avi";
        resource.link.hash = std::string(32, 'A');
        resource.link.size = 1000 + i;
        outcome.resources.push_back(resource);
    }
    return outcome;
}

struct CacheStep
{
    const char* label;
    const char* key;
    std::int64_t version;
    double at;
    bool searches; ///< the step runs its search (else the kept list answers)
};

TEST(SearchResultCacheTest, OneSearchWhileFreshAndUnchanged)
{
    SearchResultCache cache(1024 * 1024, 60);
    const CacheStep steps[] = {
        {"first", "river", 1, 0, true},
        {"second_page", "river", 1, 1, false},
        {"tenth_page", "river", 1, 59.9, false},
        {"other_keyword", "star", 1, 10, true},
        {"a_minute_old", "river", 1, 60, true},
        {"fresh_again", "river", 1, 61, false},
        {"catalogue_changed", "river", 2, 62, true},
        {"every_list_dropped", "star", 2, 62, true},
        {"kept_at_the_new_version", "star", 2, 63, false},
        // A connection that reads an older version than seen already searches, and
        // what it finds is not kept.
        {"behind", "river", 1, 64, true},
        {"still_the_new_one", "river", 2, 65, false},
    };
    for (const CacheStep& step : steps) {
        int searched = 0;
        const auto outcome = cache.get(step.key, step.version, step.at, [&] {
            ++searched;
            return listOf(std::string(step.key) + std::to_string(step.version), 20);
        });
        EXPECT_EQ(searched, step.searches ? 1 : 0) << step.label;
        ASSERT_EQ(outcome->resources.size(), 20u) << step.label;
        EXPECT_EQ(outcome->resources.front().link.name,
                  std::string(step.key) + std::to_string(step.version) + ".0.avi")
            << step.label;
    }
}

TEST(SearchResultCacheTest, MemoryIsBoundedAndTheLeastRecentlyUsedGoFirst)
{
    const std::size_t one = SearchResultCache::costOf("a", listOf("a", 100));
    SearchResultCache cache(one * 2 + one / 2, 60); // room for two lists
    int searches = 0;
    const auto get = [&](const char* key, double at) {
        return cache.get(key, 1, at, [&] {
            ++searches;
            return listOf(key, 100);
        });
    };
    get("a", 0);
    get("b", 1);
    get("a", 2); // a is now used more recently than b
    get("c", 3); // b goes
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_LE(cache.bytes(), one * 2 + one / 2);
    get("a", 4);
    get("c", 5);
    EXPECT_EQ(searches, 3);
    get("b", 6);
    EXPECT_EQ(searches, 4);

    // A list larger than the whole bound is answered and not kept.
    SearchResultCache small(one / 2, 60);
    small.get("a", 1, 0, [] { return listOf("a", 100); });
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(small.bytes(), 0u);
    // None kept at all with a bound of 0.
    SearchResultCache off(0, 60);
    int offSearches = 0;
    for (int i = 0; i < 3; ++i) {
        off.get("a", 1, i, [&] {
            ++offSearches;
            return listOf("a", 1);
        });
    }
    EXPECT_EQ(offSearches, 3);
}

TEST(SearchResultCacheTest, AFailedSearchReachesItsCallerAndIsNotKept)
{
    SearchResultCache cache(1024 * 1024, 60);
    EXPECT_THROW(cache.get("a", 1, 0, []() -> SearchOutcome { throw std::runtime_error("db"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.size(), 0u);
    const auto outcome = cache.get("a", 1, 1, [] { return listOf("a", 3); });
    EXPECT_EQ(outcome->resources.size(), 3u);
}

TEST(SearchResultCacheTest, CallersOfAListBeingSearchedWaitForIt)
{
    SearchResultCache cache(1024 * 1024, 60);
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        return cache.get("a", 1, 0, [&] {
            started.set_value();
            released.wait();
            return listOf("a", 5);
        });
    });
    started.get_future().wait();
    int secondSearches = 0;
    auto second = std::async(std::launch::async, [&] {
        return cache.get("a", 1, 0, [&] {
            ++secondSearches;
            return listOf("other", 1);
        });
    });
    // The second caller is held until the first search is done, however long that takes
    // (here: until released); it never runs a search of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(a, b);
    EXPECT_EQ(secondSearches, 0);
    EXPECT_EQ(b->resources.size(), 5u);
}

} // namespace
