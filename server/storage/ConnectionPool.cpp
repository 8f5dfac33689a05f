#include "server/storage/ConnectionPool.h"

#include <utility>

#include "server/storage/Schema.h"

namespace zorvane::server {

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<SqliteConnection> connection)
    : m_pool(&pool), m_connection(std::move(connection))
{}

ConnectionPool::Lease::~Lease()
{
    if (m_connection) {
        m_pool->giveBack(std::move(m_connection));
    }
}

ConnectionPool::ConnectionPool(std::string path, std::size_t maxIdle)
    : m_path(std::move(path)), m_maxIdle(maxIdle)
{
    auto first = std::make_unique<SqliteConnection>(m_path);
    ensureSchema(*first);
    m_idle.push_back(std::move(first));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    return Lease(*this, std::make_unique<SqliteConnection>(m_path));
}

void ConnectionPool::giveBack(std::unique_ptr<SqliteConnection> connection)
{
    const std::lock_guard lock(m_mutex);
    if (m_idle.size() < m_maxIdle) {
        m_idle.push_back(std::move(connection));
    }
}

} // namespace zorvane::server
