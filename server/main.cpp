// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server: the login, search and statistics services, the forum pages and a
// resource site on one database; plus the operator's commands (import, accounts, stats).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "protocol/Version.h"
#include "server/admin/AccountCommands.h"
#include "server/admin/CatalogueCommands.h"
#include "server/http/ServerApp.h"
#include "server/http/ServerConfig.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"

using namespace zorvane::server;

namespace {

/// Raises the limit on open files to what the system allows this process: each
/// connection is one, and the default soft limit (1024) is below two full listeners.
void raiseOpenFileLimit()
{
    rlimit files{};
    // Only the soft limit is raised, up to the hard limit. If getrlimit or setrlimit fails, the
    // limit stays as it was and the server starts anyway.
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
    // The mask is set before ServerApp starts any thread. A thread started earlier would not block
    // SIGINT or SIGTERM, and if it took one, the default action would end the process.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a peer that has closed returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    ensureDatabaseFolder(config.databasePath);
    {
        // This pool lives only for completeSearchKeys and is destroyed at the end of the block,
        // before ServerApp is constructed.
        ConnectionPool pool(config.databasePath);
        completeSearchKeys(pool);
    }
    ServerApp app(config);
    app.start();
    // An IPv6 literal is bracketed in the printed address: a bind of ::1 prints as [::1].
    const std::string host =
        config.bind.find(':') != std::string::npos ? "[" + config.bind + "]" : config.bind;
    // This is empty when no separate search database is set, so the line then ends after the main
    // database.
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
    // sigwait blocks until SIGINT or SIGTERM is pending and stores which one in `received`. Only
    // then does app.stop() run.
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
    // argv[0], the program name, is left out.
    CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Credentials are applied only when the line parsed and the command uses the configuration.
    // getenv returns null when CREDENTIALS_DIRECTORY is unset. An error from applyCredentials is
    // reported like a parse error.
    if (line.error.empty() && line.command != Command::Help && line.command != Command::Version) {
        line.error = applyCredentials(line.config, std::getenv("CREDENTIALS_DIRECTORY"));
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "zorvane-server: %s\nTry zorvane-server --help.\n",
                     line.error.c_str());
        // The exit status is 2 for errors in the command line or credentials, 1 for an exception
        // from a command, and 0 for help and version.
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
    // This is reached only when line.command holds a value that none of the cases names.
    return 1;
}
