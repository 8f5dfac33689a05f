// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/ServerConfig.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <functional>
#include <optional>

#include "server/domain/Numbers.h"
#include "server/storage/Connection.h"

namespace zorvane::server {

namespace {

/// An option of the listeners' limits: a whole number within bounds.
struct LimitOption
{
    const char* name;
    std::int64_t low;
    std::int64_t high;
    std::function<void(HttpLimits&, std::int64_t)> set;
};

const std::vector<LimitOption>& limitOptions()
{
    static const std::vector<LimitOption> options = {
        {"--max-body", 1024, 16 * 1024 * 1024,
         [](HttpLimits& l, std::int64_t v) { l.maxBodyBytes = static_cast<std::size_t>(v); }},
        {"--max-head", 4096, 1024 * 1024,
         [](HttpLimits& l, std::int64_t v) { l.maxHeadBytes = static_cast<std::size_t>(v); }},
        {"--max-connections", 1, 100000,
         [](HttpLimits& l, std::int64_t v) { l.maxConnections = static_cast<unsigned>(v); }},
        {"--max-per-address", 1, 100000,
         [](HttpLimits& l, std::int64_t v) {
             l.maxConnectionsPerAddress = static_cast<unsigned>(v);
         }},
        {"--idle-timeout", 1, 3600,
         [](HttpLimits& l, std::int64_t v) { l.idleTimeoutSeconds = static_cast<unsigned>(v); }},
        {"--threads", 1, 64,
         [](HttpLimits& l, std::int64_t v) { l.threads = static_cast<unsigned>(v); }},
    };
    return options;
}

bool isKnownOption(const std::string& name)
{
    for (const char* known :
         {"--bind", "--service-port", "--site-port", "--db", "--search-db", "--site-root",
          "--detail-limit", "--login-failures", "--register-limit", "--report-limit",
          "--report-pairs", "--search-limit", "--site-search-limit", "--search-candidates",
          "--site-cache", "--tls-cert", "--tls-key"}) {
        if (name == known) {
            return true;
        }
    }
    for (const LimitOption& option : limitOptions()) {
        if (name == option.name) {
            return true;
        }
    }
    return false;
}

/// Applies one option; returns an error text or empty.
std::string applyOption(const std::string& name, const std::string& value, ServerConfig& config)
{
    if (name == "--bind") {
        if (value.empty()) {
            return "--bind needs an address";
        }
        config.bind = value;
    } else if (name == "--service-port" || name == "--site-port") {
        const auto port = parseBoundedInt(value, 0, 65535);
        if (!port) {
            return name + " needs a port number from 0 to 65535";
        }
        (name == "--service-port" ? config.servicePort : config.sitePort) = static_cast<int>(*port);
    } else if (name == "--db") {
        if (value.empty()) {
            return "--db needs a file name or a postgresql:// address";
        }
        config.databasePath = value;
    } else if (name == "--search-db") {
        if (!isPostgresAddress(value)) {
            return "--search-db needs a postgresql:// address";
        }
        config.searchDatabase = value;
    } else if (name == "--site-root") {
        config.siteRoot = normalizeSiteRoot(value);
        if (config.siteRoot.empty()) {
            return "--site-root needs an http:// or https:// address without quotes or blanks";
        }
    } else if (name == "--detail-limit") {
        const auto limit = parseBoundedInt(value, 0, 1'000'000'000);
        if (!limit) {
            return "--detail-limit needs a whole number of 0 or more";
        }
        config.detailLimit = *limit;
    } else if (name == "--login-failures") {
        const auto limit = parseBoundedInt(value, 1, 1'000'000);
        if (!limit) {
            return "--login-failures needs a whole number of 1 or more";
        }
        config.loginFailures = static_cast<int>(*limit);
    } else if (name == "--site-cache") {
        const auto megabytes = parseBoundedInt(value, 0, 65536);
        if (!megabytes) {
            return "--site-cache needs a number of MiB from 0 to 65536";
        }
        config.siteCacheMegabytes = *megabytes;
    } else if (name == "--search-candidates") {
        const auto limit = parseBoundedInt(value, 1, 10'000'000);
        if (!limit) {
            return "--search-candidates needs a whole number from 1 to 10000000";
        }
        config.searchCandidates = *limit;
    } else if (name == "--tls-cert" || name == "--tls-key") {
        if (value.empty()) {
            return name + " needs a file name";
        }
        (name == "--tls-cert" ? config.tlsCertificateFile : config.tlsKeyFile) = value;
    } else if (name == "--register-limit" || name == "--report-limit" || name == "--report-pairs" ||
               name == "--search-limit" || name == "--site-search-limit") {
        const auto limit = parseBoundedInt(value, 0, 1'000'000'000);
        if (!limit) {
            return name + " needs a whole number of 0 or more";
        }
        (name == "--register-limit" ? config.registerLimit
         : name == "--report-limit" ? config.reportLimit
         : name == "--report-pairs" ? config.reportPairs
         : name == "--search-limit" ? config.searchLimit
                                    : config.siteSearchLimit) = *limit;
    } else {
        for (const LimitOption& option : limitOptions()) {
            if (name == option.name) {
                const auto number = parseBoundedInt(value, option.low, option.high);
                if (!number) {
                    return name + " needs a whole number from " + std::to_string(option.low) +
                           " to " + std::to_string(option.high);
                }
                option.set(config.limits, *number);
                return {};
            }
        }
        return "unknown option " + name;
    }
    return {};
}

} // namespace

bool isLoopbackAddress(const std::string& address)
{
    if (address == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string publicServiceNotice(const ServerConfig& config)
{
    const HttpLimits& l = config.limits;
    return "zorvane-server: listening on " + config.bind +
           ", beyond this machine: the service is public. Limits in force: bodies up to " +
           std::to_string(l.maxBodyBytes) + " bytes, request heads up to " +
           std::to_string(l.maxHeadBytes) + " bytes, " + std::to_string(l.maxConnections) +
           " connections per port, " + std::to_string(l.maxConnectionsPerAddress) +
           " per address, idle connections closed after " + std::to_string(l.idleTimeoutSeconds) +
           " s, " + std::to_string(config.detailLimit) + " detail pages and " +
           std::to_string(config.searchLimit) + " search results per address and day, " +
           std::to_string(config.siteSearchLimit) + " site searches per address and minute, " +
           std::to_string(config.registerLimit) + " registrations per address and hour, " +
           std::to_string(config.loginFailures) + " failed logins and " +
           std::to_string(config.reportLimit) + " usage reports counted per address and minute" +
           (config.tlsCertificateFile.empty() ? ", plain HTTP (no --tls-cert)" : ", HTTPS") + ".";
}

std::string normalizeSiteRoot(const std::string& root)
{
    std::string out = root;
    while (!out.empty() && out.back() == '/') {
        out.pop_back();
    }
    const bool http = out.rfind("http://", 0) == 0 && out.size() > 7;
    const bool https = out.rfind("https://", 0) == 0 && out.size() > 8;
    if (!http && !https) {
        return {};
    }
    for (const char c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' ||
            c == '\\') {
            return {};
        }
    }
    return out;
}

std::string defaultDatabasePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : ".") + "/.local/share";
    }
    return base + "/zorvane/zorvane.db";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.command = Command::Help;
            return line;
        }
        if (argument == "--version") {
            line.command = Command::Version;
            return line;
        }
        if (argument.rfind("--", 0) == 0) {
            std::string name = argument;
            std::string value;
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            } else if (!isKnownOption(name)) {
                line.error = "unknown option " + name;
                return line;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                line.error = name + " needs a value";
                return line;
            }
            line.error = applyOption(name, value, line.config);
            if (!line.error.empty()) {
                return line;
            }
        } else {
            positional.push_back(argument);
        }
    }
    if (line.config.tlsCertificateFile.empty() != line.config.tlsKeyFile.empty()) {
        line.error = "--tls-cert and --tls-key go together";
        return line;
    }
    if (line.config.databasePath.empty()) {
        line.config.databasePath = defaultDatabasePath();
    }
    if (!line.config.searchDatabase.empty() && !isPostgresAddress(line.config.databasePath)) {
        line.error = "--search-db goes with a PostgreSQL --db";
        return line;
    }
    if (positional.empty()) {
        return line;
    }
    const std::string& command = positional.front();
    if ((command == "import" || command == "adduser") && positional.size() == 2) {
        line.command = command == "import" ? Command::Import : Command::AddUser;
        line.argument = positional[1];
    } else if (command == "import" || command == "adduser") {
        line.error = command + (command == "import" ? " needs one FILE" : " needs one NAME");
    } else {
        line.error = "unknown command " + command;
    }
    return line;
}

std::string usageText()
{
    return R"(Usage: zorvane-server [OPTIONS]              run the services and the resource site
       zorvane-server [OPTIONS] import FILE  add the ed2k links of FILE to the catalogue
       zorvane-server [OPTIONS] adduser NAME create an account; the password is read
                                             from standard input
       zorvane-server --help | --version

Services (default port 18720): POST /Login, POST /PellowinSearch, POST /Tongji, the
forum's home page / and the registration page /register.
Resource site (default port 18721): /s.php?w=KEYWORDS&order=0[&page=N], /file/ID.

Options:
  --bind ADDRESS        address to listen on (default 127.0.0.1)
  --service-port PORT   port of the services (default 18720; 0 = any free port)
  --site-port PORT      port of the resource site (default 18721; 0 = any free port)
  --db FILE|URI         SQLite database file, created when missing
                        (default $XDG_DATA_HOME/zorvane/zorvane.db), or a
                        PostgreSQL database: postgresql://USER@HOST[:PORT]/NAME
                        (a libpq connection URI; the schema is created by the server)
  --search-db URI       a read replica of the PostgreSQL --db for the catalogue's
                        searches, result pages and detail pages (default: --db)
  --site-root URL       public address of the site as printed in its pages
                        (default http://127.0.0.1:18721, following --bind and --site-port)
  --site-cache MIB      memory for the ranked results of recently searched keywords,
                        which the site's result pages are cut from (default 32; 0 keeps
                        none); a list is kept a minute at most, and until the catalogue
                        changes
  --tls-cert FILE       serve both ports over HTTPS with this certificate chain (PEM)
  --tls-key FILE        the certificate's private key (PEM); goes with --tls-cert

Limits (an IPv6 client address counts as its /64 network):
  --detail-limit N      detail pages of the site per address and day (default 500);
                        HEAD requests take none
  --search-limit N      results of the search service per address and day
                        (default 20000); over it the service answers 429. A keyword
                        search costs at least 10, one that stopped at its bounds
                        (marked "partial") all 200 it asked for
  --search-candidates N names one search may read and check (default 2000); a
                        search stops there with what it found, and says so
  --site-search-limit N result pages of the site per address and minute, in bursts
                        of up to N (default 60; counted by each server process);
                        over it the site answers 429 with Retry-After
  --login-failures N    failed logins per minute, per user name and address, and per
                        address (default 10); names longer than 32 characters are
                        refused without a check
  --register-limit N    registrations per address and hour (default 5; 0 closes
                        registration); over it the page answers 429
  --report-limit N      usage reports counted per address and minute (default 60);
                        the rest are answered but not counted
  --report-pairs N      different application/type pairs counted per day
                        (default 1000); further pairs are counted as (other)

Limits of each port (a refusal gets its standard status and a short text):
  --max-body BYTES      request bodies up to BYTES (default 65536); larger ones get 413,
                        a POST without Content-Length 411, any Content-Encoding 415
  --max-head BYTES      request line and headers up to about BYTES (default 32768); a
                        larger head, or very many short lines, gets 431 or a closed
                        connection
  --max-connections N   connections open at once (default 1000)
  --max-per-address N   connections open at once from one client address (default 32)
  --idle-timeout SECONDS  close connections silent for this long (default 15)
  --threads N           threads serving the connections by events (default 4)

Other options:
  -h, --help            show this text
  --version             print the version

Import reads one link per line (ed2k://|file|NAME|SIZE|HASH|/); blank lines and lines
starting with # are skipped, invalid lines are reported by number, links already
present (same hash and size) are not added twice. A read or database error stops the
import with exit code 1, naming the line and how many links were already committed.

The limits are kept in the database, so that servers on the same database share them.

The server logs one line per request to standard error and stops cleanly on SIGINT or
SIGTERM. Listening beyond loopback (--bind other than 127.0.0.0/8 or ::1), it says so in
one line with the limits in force.
)";
}

} // namespace zorvane::server
