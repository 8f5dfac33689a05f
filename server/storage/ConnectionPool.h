// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Connections to one database (an SQLite file or a PostgreSQL server) shared by the
// request threads: acquire() lends a connection (opening a new one when none is idle)
// and the lease gives it back.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/Connection.h"

namespace zorvane::server {

class ConnectionPool
{
public:
    /// Lends one connection; returns it to the pool when destroyed.
    class Lease
    {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }

    private:
        ConnectionPool* m_pool;
        std::unique_ptr<Connection> m_connection;
    };

    /// What the pool does with the schema when it opens its first connection.
    enum class Schema
    {
        Ensure, ///< creates or updates it (see ensureSchema)
        Expect, ///< only checks it: a read replica (see expectSchema)
    };

    /// Opens the first connection and creates, updates or checks the schema, so that a
    /// bad address fails here. `address` as for openConnection. With `rowCacheBytes` above
    /// 0, the pool's connections share a ResourceRowCache of that size, which the searches
    /// of engines whose row reads cost a round trip (PostgreSQL) read through; with
    /// `postingCacheBytes` above 0, a PostingListCache of that size, which the searches on
    /// PostgreSQL read the search index's long posting lists through.
    explicit ConnectionPool(std::string address, std::size_t maxIdle = 16,
                            Schema schema = Schema::Ensure, std::size_t rowCacheBytes = 0,
                            std::size_t postingCacheBytes = 0);

    Lease acquire();
    const std::string& address() const { return m_address; }

    /// Connections lent now and kept idle now.
    struct Use
    {
        std::size_t lent = 0;
        std::size_t idle = 0;
    };
    Use use() const;

    /// The rows the connections share; none without rowCacheBytes.
    const ResourceRowCache* rowCache() const { return m_rowCache.get(); }
    /// The posting lists the connections share; none without postingCacheBytes.
    const PostingListCache* postingCache() const { return m_postingCache.get(); }

private:
    void giveBack(std::unique_ptr<Connection> connection);
    /// A new connection to the database, sharing the pool's rows.
    std::unique_ptr<Connection> open() const;

    std::string m_address;
    std::shared_ptr<ResourceRowCache> m_rowCache;
    std::shared_ptr<PostingListCache> m_postingCache;
    std::size_t m_maxIdle;
    mutable std::mutex m_mutex;
    std::atomic<std::size_t> m_lent{0};
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace zorvane::server
