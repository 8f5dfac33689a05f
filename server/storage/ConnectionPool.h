#pragma once

// Connections to one database file shared by the request threads: acquire() lends a
// connection (opening a new one when none is idle) and the lease gives it back.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/SqliteConnection.h"

namespace zorvane::server {

class ConnectionPool
{
public:
    /// Lends one connection; returns it to the pool when destroyed.
    class Lease
    {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqliteConnection> connection);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        SqliteConnection& operator*() const { return *m_connection; }
        SqliteConnection* operator->() const { return m_connection.get(); }

    private:
        ConnectionPool* m_pool;
        std::unique_ptr<SqliteConnection> m_connection;
    };

    /// Opens the first connection and creates the schema, so that a bad path fails here.
    explicit ConnectionPool(std::string path, std::size_t maxIdle = 16);

    Lease acquire();
    const std::string& path() const { return m_path; }

private:
    void giveBack(std::unique_ptr<SqliteConnection> connection);

    std::string m_path;
    std::size_t m_maxIdle;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<SqliteConnection>> m_idle;
};

} // namespace zorvane::server
