// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixture of the operator's tests: a database of the test's own holding `count`
// resources named "WORD i.mkv" (size base + i, hash 31 × LETTER then i), and the real
// server serving it with the options given. A server that does not come up ends the test.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/domain/Catalogue.h"
#include "server/storage/ConnectionPool.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

class ServedCatalogue : public testing::Test
{
protected:
    struct Resources
    {
        std::string word;
        int count = 0;
        std::int64_t sizeBase = 1000;
        char hashLetter = 'B';
    };

    void serve(const Resources& resources, std::vector<std::string> options)
    {
        {
            zorvane::server::ConnectionPool pool(m_database.address());
            const auto connection = pool.acquire();
            zorvane::server::Catalogue catalogue(*connection);
            for (int i = 0; i < resources.count; ++i) {
                zorvane::server::Ed2kLink link;
                link.name = resources.word + " " + std::to_string(i) + ".mkv";
                link.size = resources.sizeBase + i;
                link.hash = std::string(31, resources.hashLetter) + std::to_string(i);
                catalogue.add(link);
            }
        }
        m_server = std::make_unique<ServerProcess>(m_database.address(), std::move(options));
        std::string error;
        if (!m_server->start(error)) {
            throw std::runtime_error(error);
        }
    }

    TestDatabase m_database{"served.db"};
    std::unique_ptr<ServerProcess> m_server;
};
