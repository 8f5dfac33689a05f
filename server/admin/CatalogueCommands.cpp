// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/admin/CatalogueCommands.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "server/domain/Importer.h"
#include "server/http/ServerApp.h"
#include "server/http/ServerConfig.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

int runRemove(const ServerConfig& config, const std::string& file)
{
    std::ifstream opened;
    if (file != "-") {
        opened.open(file, std::ios::binary);
        if (!opened) {
            std::fprintf(stderr, "zorvane-server: cannot read %s\n", file.c_str());
            return 1;
        }
    }
    std::istream& input = file == "-" ? std::cin : opened;
    const char* name = file == "-" ? "(standard input)" : file.c_str();
    ensureDatabaseFolder(config.databasePath);
    ConnectionPool pool(config.databasePath);
    const auto connection = pool.acquire();
    const ImportReport report = removeLinks(input, *connection);
    for (const auto& problem : report.invalid) {
        std::fprintf(stderr, "%s:%lld: %s\n", name, static_cast<long long>(problem.line),
                     problem.reason.c_str());
    }
    if (report.invalidCount > static_cast<std::int64_t>(report.invalid.size())) {
        std::fprintf(stderr, "%s: %lld more invalid lines not shown\n", name,
                     static_cast<long long>(report.invalidCount -
                                            static_cast<std::int64_t>(report.invalid.size())));
    }
    for (const std::int64_t line : report.notFoundLines) {
        std::fprintf(stderr, "%s:%lld: not in the catalogue\n", name, static_cast<long long>(line));
    }
    if (report.failure) {
        std::fprintf(stderr, "%s:%lld: %s\n", name, static_cast<long long>(report.failure->line),
                     report.failure->reason.c_str());
        std::fprintf(stderr,
                     "zorvane-server: remove stopped at line %lld; %lld links were already "
                     "removed and stay removed\n",
                     static_cast<long long>(report.failure->line),
                     static_cast<long long>(report.removed));
        return 1;
    }
    std::printf("removed %lld, not found %lld, %lld invalid lines\n",
                static_cast<long long>(report.removed), static_cast<long long>(report.notFound),
                static_cast<long long>(report.invalidCount));
    return 0;
}

} // namespace zorvane::server
