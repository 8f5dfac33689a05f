// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server's settings and the command line that sets them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/domain/ClientAddress.h"
#include "server/http/HttpLimits.h"

namespace zorvane::server {

struct ServerConfig
{
    std::string bind = "127.0.0.1";
    int servicePort = 18720; ///< login, search, statistics, forum pages; 0 = any free port
    int sitePort = 18721;    ///< the resource site; 0 = any free port
    std::string databasePath;
    /// A PostgreSQL read replica of databasePath that catalogue reads (searches, result
    /// and detail pages) go to; empty = databasePath.
    std::string searchDatabase;
    /// Public address of the site as printed in its pages; empty = http://<bind>:<site port>.
    std::string siteRoot;
    std::int64_t detailLimit = 500; ///< detail pages per address and day
    /// Failed logins per minute, per (user, address) pair and per address.
    int loginFailures = 10;
    std::int64_t registerLimit = 5;    ///< registrations per address and hour
    std::int64_t reportLimit = 60;     ///< usage reports counted per address and minute
    std::int64_t reportPairs = 1000;   ///< different (application, type) pairs per day
    std::int64_t searchLimit = 20'000; ///< search service results per address and day
    /// Password checks (Argon2id, 64 MiB each) run at once on threads of their own, and
    /// how many more may wait; past that, logins and registrations get 503.
    unsigned passwordThreads = 2;
    std::size_t passwordQueue = 32;
    /// Searches of the search service run on threads of their own, shared out by address
    /// in turns; one address runs at most searchThreadsPerAddress of them at once. How
    /// many may wait in all, and per address besides those it runs; past that, 503 and 429.
    unsigned searchThreads = 4;
    unsigned searchThreadsPerAddress = 1;
    std::size_t searchQueue = 256;
    std::size_t searchQueuePerAddress = 16;
    /// Proxies (load balancers) whose X-Forwarded-For names the client: every limit then
    /// counts the client, not the proxy.
    std::vector<AddressRange> trustedProxies;
    std::int64_t siteSearchLimit = 60; ///< site result pages per address and minute
    /// Memory for the result lists the site's pages are cut from, in MiB; 0 keeps none.
    std::int64_t siteCacheMegabytes = 32;
    /// Memory for the resource rows searches read on PostgreSQL (ResourceRowCache); 0: none.
    std::int64_t rowCacheMegabytes = 64;
    /// Memory for the search index's long posting lists on PostgreSQL (PostingListCache);
    /// 0: none.
    std::int64_t postingCacheMegabytes = 32;
    /// Candidates one search may read (and a fifth as many posting blocks, at least 256, on
    /// PostgreSQL).
    std::int64_t searchCandidates = 2'000;
    HttpLimits limits; ///< per listener: request sizes, connections, time-out
    /// PEM files of the certificate chain and its key; both set serves HTTPS on both ports.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    /// Ranges of client addresses (ADDRESS/PREFIX) that may read /metrics besides loopback.
    std::vector<AddressRange> metricsFrom;
};

enum class Command
{
    Serve,
    Import,  ///< argument: the file
    AddUser, ///< argument: the user name
    Remove,  ///< argument: the file of links to remove ("-": standard input)
    DelUser, ///< argument: the user name
    Passwd,  ///< argument: the user name
    Users,
    Stats,
    Help, ///< argument: the command whose help is asked for, empty for the program's
    Version,
};

struct CommandLine
{
    Command command = Command::Serve;
    ServerConfig config;
    std::string argument;
    std::string error; ///< non-empty when the command line is wrong
};

/// Reads the arguments (without the program name).
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

/// The help of one command (import, adduser, ...): what it does, its arguments and exit
/// codes; the program's usage for a name that is no command.
std::string commandHelp(const std::string& command);

/// $XDG_DATA_HOME/zorvane/zorvane.db, or ~/.local/share/zorvane/zorvane.db.
std::string defaultDatabasePath();

/// Takes what the service manager hands over in `directory` (systemd's LoadCredential=,
/// named by $CREDENTIALS_DIRECTORY; nothing when null or empty): the files tls-cert and
/// tls-key serve HTTPS when --tls-cert and --tls-key are not given, and db-password is
/// the password of a PostgreSQL --db (and --search-db) address that holds none. An error
/// text for credentials that cannot be used, else empty.
std::string applyCredentials(ServerConfig& config, const char* directory);

/// True for addresses only this machine can reach: 127.0.0.0/8, ::1 (and localhost).
bool isLoopbackAddress(const std::string& address);

/// The line printed when the server listens beyond loopback: that it is public, and the
/// limits in force.
std::string publicServiceNotice(const ServerConfig& config);

/// The site root with a trailing slash removed; empty when it is not an http(s) address
/// that can stand in the pages as it is.
std::string normalizeSiteRoot(const std::string& root);

} // namespace zorvane::server
