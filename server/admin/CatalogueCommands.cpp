// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/admin/CatalogueCommands.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "server/domain/Catalogue.h"
#include "server/domain/Importer.h"
#include "server/http/ServerApp.h"
#include "server/http/ServerConfig.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

/// The invalid lines of a list of links, the first ones by number, the rest counted.
void printInvalidLines(const char* name, const ImportReport& report)
{
    // report.invalid holds only the problems kept with their line, while report.invalidCount
    // counts every invalid line, so the list can be shorter than the count.
    for (const auto& problem : report.invalid) {
        std::fprintf(stderr, "%s:%lld: %s\n", name, static_cast<long long>(problem.line),
                     problem.reason.c_str());
    }
    // The remainder is printed only when lines were left out; for example, an invalidCount of 250
    // with 100 kept prints "150 more invalid lines not shown".
    if (report.invalidCount > static_cast<std::int64_t>(report.invalid.size())) {
        std::fprintf(stderr, "%s: %lld more invalid lines not shown\n", name,
                     static_cast<long long>(report.invalidCount -
                                            static_cast<std::int64_t>(report.invalid.size())));
    }
}

/// The line a list of links stopped at and why, then what stays (`done`: what was
/// committed before).
void printFailure(const char* name, const ImportReport::Problem& failure, const char* command,
                  const std::string& done)
{
    // The failing line comes first in the same name:line: reason form as the invalid lines. A
    // second line then names the command, repeats the line number and adds `done`, which says what
    // stays in the database.
    std::fprintf(stderr, "%s:%lld: %s\n", name, static_cast<long long>(failure.line),
                 failure.reason.c_str());
    std::fprintf(stderr, "zorvane-server: %s stopped at line %lld; %s\n", command,
                 static_cast<long long>(failure.line), done.c_str());
}

} // namespace

/// Makes the search keys and index entries that a database of an earlier version lacks,
/// printing progress.
void completeSearchKeys(ConnectionPool& pool)
{
    // One connection is held for both passes, and keys are completed before index entries.
    const auto connection = pool.acquire();
    const std::int64_t keyed =
        Catalogue(*connection).completeKeys([](std::int64_t done, std::int64_t total) {
            std::fprintf(stderr, "zorvane-server: search keys made for %lld of %lld resources\n",
                         static_cast<long long>(done), static_cast<long long>(total));
        });
    if (keyed > 0) {
        std::fprintf(stderr, "zorvane-server: every resource has its search key\n");
    }
    // This is the same pattern for the index: indexed counts the resources given an entry, and
    // zero prints nothing.
    const std::int64_t indexed =
        Catalogue(*connection).completeIndex([](std::int64_t done, std::int64_t total) {
            std::fprintf(stderr, "zorvane-server: %lld of %lld resources in the search index\n",
                         static_cast<long long>(done), static_cast<long long>(total));
        });
    if (indexed > 0) {
        std::fprintf(stderr, "zorvane-server: every resource is in the search index\n");
    }
}

int runImport(const ServerConfig& config, const std::string& file)
{
    // The file is opened in binary so its bytes reach importLinks without newline translation.
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "zorvane-server: cannot read %s\n", file.c_str());
        return 1;
    }
    // The database folder has to exist before the pool opens the database in it.
    ensureDatabaseFolder(config.databasePath);
    ConnectionPool pool(config.databasePath);
    // An older database gets its search keys and index entries before any new link is added.
    completeSearchKeys(pool);
    const auto connection = pool.acquire();
    // Invalid lines are collected in the report rather than ending the import; only report.failure
    // marks a stop part-way.
    const ImportReport report = importLinks(input, *connection);
    printInvalidLines(file.c_str(), report);
    // After a failure, the links added earlier are already committed, so the command exits 1 even
    // though report.added may be above zero.
    if (report.failure) {
        printFailure(file.c_str(), *report.failure, "import",
                     std::to_string(report.added) +
                         " new links were already committed and stay (importing the file "
                         "again skips them)");
        return 1;
    }
    // The summary goes to standard output and the problems to standard error. Invalid lines alone
    // still give exit code 0.
    std::printf("imported %lld new, %lld already present, %lld invalid lines\n",
                static_cast<long long>(report.added), static_cast<long long>(report.alreadyPresent),
                static_cast<long long>(report.invalidCount));
    return 0;
}

int runRemove(const ServerConfig& config, const std::string& file)
{
    // The stream stays unopened for "-", and std::cin is read instead.
    std::ifstream opened;
    if (file != "-") {
        opened.open(file, std::ios::binary);
        if (!opened) {
            std::fprintf(stderr, "zorvane-server: cannot read %s\n", file.c_str());
            return 1;
        }
    }
    // opened lives until the function returns, so the reference stays valid throughout.
    std::istream& input = file == "-" ? std::cin : opened;
    // This name labels every message, so problems read from standard input still carry a source.
    const char* name = file == "-" ? "(standard input)" : file.c_str();
    ensureDatabaseFolder(config.databasePath);
    ConnectionPool pool(config.databasePath);
    const auto connection = pool.acquire();
    // removeLinks fills removed, notFound and notFoundLines as well as the invalid lines.
    const ImportReport report = removeLinks(input, *connection);
    printInvalidLines(name, report);
    // Only the lines kept in notFoundLines are printed here; the full notFound count appears in
    // the summary.
    for (const std::int64_t line : report.notFoundLines) {
        std::fprintf(stderr, "%s:%lld: not in the catalogue\n", name, static_cast<long long>(line));
    }
    // Removals committed before the failure stand, which the message reports alongside exit code
    // 1.
    if (report.failure) {
        printFailure(name, *report.failure, "remove",
                     std::to_string(report.removed) +
                         " links were already removed and stay removed");
        return 1;
    }
    // Links not found and invalid lines do not change the exit code, which stays 0.
    std::printf("removed %lld, not found %lld, %lld invalid lines\n",
                static_cast<long long>(report.removed), static_cast<long long>(report.notFound),
                static_cast<long long>(report.invalidCount));
    return 0;
}

} // namespace zorvane::server
