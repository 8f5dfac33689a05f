// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the server counts for its operators, in the Prometheus text exposition format
// (version 0.0.4): requests by listener, route and status, their durations as a
// histogram, and refusals by reason (sizes, limits, budgets, full tables). The counters
// live as long as the server; a scrape reads them together with the gauges of the moment
// (open connections, database connections, the work pools' jobs, resources) that the
// caller measures.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "server/storage/ByteBoundLru.h"

namespace zorvane::server {

class Metrics
{
public:
    /// The gauges of one scrape.
    struct Gauges
    {
        struct Listener
        {
            std::string name;
            unsigned connections = 0;
        };
        struct Pool
        {
            std::string name;
            std::size_t lent = 0;
            std::size_t idle = 0;
        };
        /// A WorkPool's jobs.
        struct Work
        {
            std::string name;
            std::size_t running = 0;
            std::size_t waiting = 0;
        };
        /// What a connection pool keeps for its searches: resource rows, or posting lists.
        struct Cache
        {
            std::string pool;
            CacheUse use;
        };
        std::vector<Listener> listeners;
        std::vector<Pool> pools;
        std::vector<Cache> rowCaches;
        std::vector<Cache> postingCaches;
        std::vector<Work> work;
        std::int64_t resources = -1; ///< -1 when the catalogue could not be counted
    };

    /// Counts one answered request; `route` is the pattern that took it (empty: none).
    /// A refusal also counts by its reason: `refusal` when the request says it (a page
    /// that says no with 200, a queue that was full), else the reason its status shows
    /// (411, 413, 415, 429, 431, 503).
    void countRequest(std::string_view listener, std::string_view route, int status, double seconds,
                      std::string_view refusal = {});

    /// Counts a refusal that no status shows (a connection closed on arrival, a page
    /// that says no).
    void countRefusal(std::string_view reason);

    /// Every metric in the text format, ending with a line end.
    std::string exposition(const Gauges& gauges) const;

    /// The upper bounds of the duration histogram's buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};

private:
    struct Durations
    {
        std::array<std::uint64_t, kBuckets.size()> buckets{}; ///< not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::tuple<std::string, std::string, int>, std::uint64_t> m_requests;
    std::map<std::pair<std::string, std::string>, Durations> m_durations;
    std::map<std::string, std::uint64_t> m_refusals;
};

} // namespace zorvane::server
