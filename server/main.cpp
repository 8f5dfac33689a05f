// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server: the login, search and statistics services, the forum pages and a
// resource site on one database; plus the operator's commands (import, accounts, stats).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "protocol/Version.h"
#include "server/admin/AccountCommands.h"
#include "server/admin/CatalogueCommands.h"
#include "server/domain/Catalogue.h"
#include "server/domain/Importer.h"
#include "server/http/ServerApp.h"
#include "server/http/ServerConfig.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"

using namespace zorvane::server;

namespace {

/// Makes the search keys and index entries that a database of an earlier version lacks,
/// printing progress.
void completeSearchKeys(ConnectionPool& pool)
{
    const auto connection = pool.acquire();
    const std::int64_t keyed =
        Catalogue(*connection).completeKeys([](std::int64_t done, std::int64_t total) {
            std::fprintf(stderr, "zorvane-server: search keys made for %lld of %lld resources\n",
                         static_cast<long long>(done), static_cast<long long>(total));
        });
    if (keyed > 0) {
        std::fprintf(stderr, "zorvane-server: every resource has its search key\n");
    }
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
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "zorvane-server: cannot read %s\n", file.c_str());
        return 1;
    }
    ensureDatabaseFolder(config.databasePath);
    ConnectionPool pool(config.databasePath);
    completeSearchKeys(pool);
    const auto connection = pool.acquire();
    const ImportReport report = importLinks(input, *connection);
    for (const auto& problem : report.invalid) {
        std::fprintf(stderr, "%s:%lld: %s\n", file.c_str(), static_cast<long long>(problem.line),
                     problem.reason.c_str());
    }
    if (report.invalidCount > static_cast<std::int64_t>(report.invalid.size())) {
        std::fprintf(stderr, "%s: %lld more invalid lines not shown\n", file.c_str(),
                     static_cast<long long>(report.invalidCount -
                                            static_cast<std::int64_t>(report.invalid.size())));
    }
    if (report.failure) {
        std::fprintf(stderr, "%s:%lld: %s\n", file.c_str(),
                     static_cast<long long>(report.failure->line), report.failure->reason.c_str());
        std::fprintf(stderr,
                     "zorvane-server: import stopped at line %lld; %lld new links were already "
                     "committed and stay (importing the file again skips them)\n",
                     static_cast<long long>(report.failure->line),
                     static_cast<long long>(report.added));
        return 1;
    }
    std::printf("imported %lld new, %lld already present, %lld invalid lines\n",
                static_cast<long long>(report.added), static_cast<long long>(report.alreadyPresent),
                static_cast<long long>(report.invalidCount));
    return 0;
}

/// Raises the limit on open files to what the system allows this process: each
/// connection is one, and the default soft limit (1024) is below two full listeners.
void raiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

int runServer(const ServerConfig& config)
{
    raiseOpenFileLimit();
    // Every thread started from here on inherits the blocked signals; this thread takes
    // them with sigwait and stops the listeners.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ensureDatabaseFolder(config.databasePath);
    {
        ConnectionPool pool(config.databasePath);
        completeSearchKeys(pool);
    }
    ServerApp app(config);
    app.start();
    const std::string host =
        config.bind.find(':') != std::string::npos ? "[" + config.bind + "]" : config.bind;
    const std::string searches = config.searchDatabase.empty()
                                     ? std::string()
                                     : ", searches on " + printableAddress(config.searchDatabase);
    std::fprintf(stderr,
                 "zorvane-server: services on %s://%s:%d, resource site on %s (port %d), "
                 "database %s%s\n",
                 app.scheme(), host.c_str(), app.servicePort(), app.siteRoot().c_str(),
                 app.sitePort(), printableAddress(config.databasePath).c_str(), searches.c_str());
    if (!isLoopbackAddress(config.bind)) {
        std::fprintf(stderr, "%s\n", publicServiceNotice(config).c_str());
    }
    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "zorvane-server: %s received, stopping\n",
                 received == SIGINT ? "SIGINT" : "SIGTERM");
    app.stop();
    std::fprintf(stderr, "zorvane-server: stopped\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.error.empty() && line.command != Command::Help && line.command != Command::Version) {
        line.error = applyCredentials(line.config, std::getenv("CREDENTIALS_DIRECTORY"));
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "zorvane-server: %s\nTry zorvane-server --help.\n",
                     line.error.c_str());
        return 2;
    }
    try {
        switch (line.command) {
        case Command::Help:
            std::fputs((line.argument.empty() ? usageText() : commandHelp(line.argument)).c_str(),
                       stdout);
            return 0;
        case Command::Version:
            std::printf("zorvane-server %s\n", zorvane::kVersion);
            return 0;
        case Command::Import:
            return runImport(line.config, line.argument);
        case Command::AddUser:
            return runAddUser(line.config, line.argument);
        case Command::Remove:
            return runRemove(line.config, line.argument);
        case Command::DelUser:
            return runDelUser(line.config, line.argument);
        case Command::Passwd:
            return runPasswd(line.config, line.argument);
        case Command::Users:
            return runUsers(line.config);
        case Command::Stats:
            return runStats(line.config);
        case Command::Serve:
            return runServer(line.config);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zorvane-server: %s\n", error.what());
        return 1;
    }
    return 1;
}
