// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fresh, empty database for one test: an SQLite file in a temporary folder, or, when
// ZORVANE_TEST_POSTGRES names a file holding the address prefix of a PostgreSQL server
// (postgresql://USER@HOST:PORT/, written by postgres-cluster.sh), a new database there,
// dropped when the object goes. The same tests so run on both engines.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "server/storage/Connection.h"
#include "support/TempFolder.h"

class TestDatabase
{
public:
    explicit TestDatabase(const std::string& name = "test.db")
    {
        const std::string server = postgresServer();
        if (server.empty()) {
            m_address = m_folder.file(name);
            return;
        }
        static std::atomic<int> counter{0};
        m_name = "zorvane_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        m_server = server;
        zorvane::server::openConnection(m_server + "postgres")->exec("CREATE DATABASE " + m_name);
        m_address = m_server + m_name;
    }
    ~TestDatabase()
    {
        if (m_name.empty()) {
            return;
        }
        try {
            zorvane::server::openConnection(m_server + "postgres")
                ->exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (...) {
            // The cluster goes at the end of the run anyway.
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    /// What ConnectionPool and --db take.
    const std::string& address() const { return m_address; }

    /// The same database on the cluster's streaming read replica (postgres-cluster.sh
    /// makes one), as --search-db takes it; empty on SQLite.
    std::string replicaAddress() const
    {
        return m_name.empty() ? std::string() : postgresServer(".replica") + m_name;
    }

    /// True when the tests of this run use PostgreSQL.
    static bool onPostgres() { return !postgresServer().empty(); }

private:
    /// The address prefix written by postgres-cluster.sh to the file ZORVANE_TEST_POSTGRES
    /// names (with `suffix`: the replica's file beside it); empty when the run uses SQLite.
    static std::string postgresServer(const std::string& suffix = {})
    {
        const char* file = std::getenv("ZORVANE_TEST_POSTGRES");
        if (file == nullptr || *file == '\0') {
            return {};
        }
        const std::string path = file + suffix;
        std::ifstream in(path);
        std::string prefix;
        if (!std::getline(in, prefix) || prefix.empty()) {
            throw std::runtime_error("no PostgreSQL address in " + path);
        }
        return prefix;
    }

    TempFolder m_folder;
    std::string m_server;
    std::string m_name;
    std::string m_address;
};

/// A progress report for a start-up migration that throws at its `batch`th call: the run
/// is cut off there, as by a crash, after that many batches were committed.
inline std::function<void(std::int64_t, std::int64_t)> interruptAtBatch(int batch)
{
    return [batch, calls = 0](std::int64_t, std::int64_t) mutable {
        if (++calls == batch) {
            throw std::runtime_error("interrupted");
        }
    };
}
