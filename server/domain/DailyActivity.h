// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts what the server did today for the stats command: searches of the service,
// searches of the resource site and detail pages served. Counting costs an atomic
// increment; the counts go to the database at most every few seconds (the request that
// finds them due writes them) and when the object goes, so that the busiest server does
// not write once per request. A count is added to the day on which it is written, so a
// few seconds' worth around midnight may land on the next day.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace zorvane::server {

class Connection;
class ConnectionPool;

class DailyActivity
{
public:
    enum class Kind
    {
        ServiceSearch,
        SiteSearch,
        DetailPage,
    };
    static constexpr std::size_t kKinds = 3;

    /// The day's counts as stored.
    struct Counts
    {
        std::int64_t serviceSearches = 0;
        std::int64_t siteSearches = 0;
        std::int64_t detailPages = 0;
    };

    explicit DailyActivity(ConnectionPool& pool, std::int64_t writeEverySeconds = 5);
    ~DailyActivity();
    DailyActivity(const DailyActivity&) = delete;
    DailyActivity& operator=(const DailyActivity&) = delete;

    /// Counts one of `kind` at `now` (unix seconds); writes the counts when due.
    void count(Kind kind, std::int64_t now);

    /// Writes the counts not yet written, to the day of `now`.
    void write(std::int64_t now);

    /// The counts stored for `day` (DailyBudget::dayOf).
    static Counts stored(Connection& connection, std::int64_t day);

private:
    ConnectionPool& m_pool;
    const std::int64_t m_writeEvery;
    std::array<std::atomic<std::int64_t>, kKinds> m_pending{};
    std::atomic<std::int64_t> m_nextWrite{0};
    std::mutex m_writing; ///< one writer at a time
};

} // namespace zorvane::server
