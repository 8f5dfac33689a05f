// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/ConnectionPool.h"

#include <utility>

#include "server/storage/PostingListCache.h"
#include "server/storage/ResourceRowCache.h"
#include "server/storage/Schema.h"

namespace zorvane::server {

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
    : m_pool(&pool), m_connection(std::move(connection))
{
    // The lease is counted when it is made; the counter is atomic, so it is updated outside the
    // pool's mutex.
    ++m_pool->m_lent;
}

ConnectionPool::Lease::~Lease()
{
    // A moved-from lease holds null, so only the last owner decrements the count and gives the
    // connection back.
    if (m_connection) {
        --m_pool->m_lent;
        m_pool->giveBack(std::move(m_connection));
    }
}

ConnectionPool::ConnectionPool(std::string address, std::size_t maxIdle, Schema schema,
                               std::size_t rowCacheBytes, std::size_t postingCacheBytes)
    : m_address(std::move(address)),
      m_rowCache(rowCacheBytes > 0 ? std::make_shared<ResourceRowCache>(rowCacheBytes) : nullptr),
      m_postingCache(postingCacheBytes > 0 ? std::make_shared<PostingListCache>(postingCacheBytes)
                                           : nullptr),
      m_maxIdle(maxIdle)
{
    // The first connection is opened and its schema handled before any lease exists. It is then
    // kept idle so the first acquire reuses it, even when maxIdle is 0.
    auto first = open();
    if (schema == Schema::Ensure) {
        ensureSchema(*first);
    } else {
        expectSchema(*first);
    }
    m_idle.push_back(std::move(first));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            // The most recently returned connection is lent first.
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opened after the lock is released, so a slow connect does not hold up other borrowers.
    return Lease(*this, open());
}

std::unique_ptr<Connection> ConnectionPool::open() const
{
    auto connection = openConnection(m_address);
    // These pointers are null when the pool keeps no cache of that kind.
    connection->shareRowCache(m_rowCache);
    connection->sharePostingCache(m_postingCache);
    return connection;
}

ConnectionPool::Use ConnectionPool::use() const
{
    const std::lock_guard lock(m_mutex);
    return {m_lent.load(), m_idle.size()};
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> connection)
{
    // A connection that cannot be reused, or one beyond maxIdle, is destroyed here when its
    // unique_ptr goes out of scope.
    if (!connection->reusable()) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (m_idle.size() < m_maxIdle) {
        m_idle.push_back(std::move(connection));
    }
}

} // namespace zorvane::server
