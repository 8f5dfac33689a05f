// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/ServerConfig.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "server/domain/Numbers.h"
#include "server/storage/Connection.h"

namespace zorvane::server {

namespace {

/// An option of the listeners' limits: a whole number within bounds.
struct LimitOption
{
    // The long option name with its dashes, compared exactly with the name that applyOption
    // receives and registered with CLI11 as given.
    const char* name;
    // Inclusive bounds passed to parseBoundedInt. A value outside them is refused before set runs,
    // so the casts inside the setters never see a number that their target type cannot hold.
    std::int64_t low;
    std::int64_t high;
    // Stores an already checked value into one field of HttpLimits. It is called only from
    // applyOption's fallback branch, after the range check has passed.
    std::function<void(HttpLimits&, std::int64_t)> set;
};

// Built once on first use and shared by valueOptionNames, which registers these names with the
// parser, and by applyOption, which checks and applies them. Adding an entry here is enough to
// make a new limit both accepted and validated.
const std::vector<LimitOption>& limitOptions()
{
    // Each entry pairs a name and its range with the HttpLimits field it fills. For example,
    // "--threads 8" passes the 1..64 check and sets l.threads to 8, while "--threads 65" is
    // refused with "--threads needs a whole number from 1 to 64".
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
        {"--request-timeout", 1, 3600,
         [](HttpLimits& l, std::int64_t v) { l.requestTimeoutSeconds = static_cast<unsigned>(v); }},
        {"--threads", 1, 64,
         [](HttpLimits& l, std::int64_t v) { l.threads = static_cast<unsigned>(v); }},
    };
    // A reference to the function-local static, which lives until the program ends, so callers may
    // keep iterating over it.
    return options;
}

/// A command of the program besides serving: its name, the name of its one argument
/// (empty: none) and its help.
struct ServerCommand
{
    // Matched exactly, and case-sensitively, against the first positional word.
    const char* name;
    Command command;
    // An empty name means the command takes no argument. Both parseCommandLine and commandHelp
    // test this through its first character.
    const char* argument;
    // Printed by commandHelp under the command's usage line, followed by the text shared by all
    // commands.
    const char* help;
};

// The commands besides serving. parseCommandLine finds the first entry whose name equals the first
// word, and the number of further words it then allows is decided by the argument field.
constexpr ServerCommand kCommands[] = {
    {"import", Command::Import, "FILE",
     "Adds the ed2k links of FILE to the catalogue, one per line\n"
     "(ed2k://|file|NAME|SIZE|HASH|/); blank lines and lines starting with # are\n"
     "skipped, invalid lines are reported by number, links already present (same hash\n"
     "and size) are not added twice. A read or database error stops the import,\n"
     "naming the line and how many links were already committed.\n"},
    {"remove", Command::Remove, "FILE",
     "Removes the ed2k links listed in FILE (\"-\": standard input), one per line as for\n"
     "import, from the catalogue and its search index; a link is known by its hash\n"
     "and size, its name does not matter. Prints how many were removed and how many\n"
     "the catalogue did not hold, naming the first lines of those on standard error.\n"},
    {"adduser", Command::AddUser, "NAME",
     "Creates the account NAME. The password is read from standard input: twice\n"
     "without echo on a terminal, once from a pipe. The rules of the registration\n"
     "page apply to the name and the password.\n"},
    {"deluser", Command::DelUser, "NAME",
     "Deletes the account NAME (names compare without regard to ASCII case) and\n"
     "the failed logins counted for it.\n"},
    {"passwd", Command::Passwd, "NAME",
     "Gives the account NAME a new password, read as adduser reads it; the password\n"
     "rules of the registration page apply.\n"},
    {"users", Command::Users, "",
     "Lists the accounts, oldest first: name, when created and when last logged in\n"
     "(local time), separated by tabs, under a header line.\n"},
    {"stats", Command::Stats, "",
     "Prints the number of resources in the catalogue and of accounts, and today's\n"
     "searches (of the search service and of the resource site) and detail pages\n"
     "served. Days are UTC days, as for the daily limits; servers write their counts\n"
     "every few seconds and when they stop.\n"},
};

/// The long names of every option that takes a value.
std::vector<std::string> valueOptionNames()
{
    // The options with their own branches in applyOption. The same list registers the CLI11
    // options and limits the keys a configuration file may use, so a name missing from it is
    // refused by both, even if applyOption could handle it.
    std::vector<std::string> names = {
        "--bind",           "--service-port",  "--site-port",         "--db",
        "--search-db",      "--site-root",     "--detail-limit",      "--login-failures",
        "--register-limit", "--report-limit",  "--report-pairs",      "--search-limit",
        "--tls-cert",       "--tls-key",       "--metrics-from",      "--login-threads",
        "--login-queue",    "--trusted-proxy", "--site-search-limit", "--search-candidates",
        "--site-cache",     "--row-cache",     "--posting-cache"};
    // The search-pool options share branches in applyOption, two names to a branch.
    for (const char* search : {"--search-threads", "--search-threads-per-address", "--search-queue",
                               "--search-queue-per-address"}) {
        names.emplace_back(search);
    }
    // The per-port limits come last, taken from the same table that applyOption's fallback
    // searches.
    for (const LimitOption& option : limitOptions()) {
        names.emplace_back(option.name);
    }
    return names;
}

/// True for the options that may be given several times, each time adding a value.
bool isRepeatable(const std::string& name)
{
    // These two push every value onto a vector in the config. All other options keep only their
    // last value, which is how the command line overrides a configuration file.
    return name == "--metrics-from" || name == "--trusted-proxy";
}

/// Applies one option; returns an error text or empty.
std::string applyOption(const std::string& name, const std::string& value, ServerConfig& config)
{
    // Each branch validates the text and, only when it is valid, writes one field of config. On a
    // refusal the field keeps its earlier value and the returned text names the option.
    if (name == "--bind") {
        if (value.empty()) {
            return "--bind needs an address";
        }
        config.bind = value;
    } else if (name == "--service-port" || name == "--site-port") {
        // Zero is inside the accepted range. The usage text gives it as "any free port".
        const auto port = parseBoundedInt(value, 0, 65535);
        if (!port) {
            return name + " needs a port number from 0 to 65535";
        }
        (name == "--service-port" ? config.servicePort : config.sitePort) = static_cast<int>(*port);
    } else if (name == "--db") {
        if (value.empty()) {
            return "--db needs a file name or a postgresql:// address";
        }
        // Any non-empty text is kept here. Whether it is a SQLite file or a PostgreSQL address is
        // decided later through isPostgresAddress, for example by the --search-db check in
        // parseCommandLine.
        config.databasePath = value;
    } else if (name == "--search-db") {
        // Only the form of the address is checked here. Whether --db is PostgreSQL too is checked
        // only once all options are read, in parseCommandLine.
        if (!isPostgresAddress(value)) {
            return "--search-db needs a postgresql:// address";
        }
        config.searchDatabase = value;
    } else if (name == "--site-root") {
        // normalizeSiteRoot gives an empty text for anything it refuses, so an empty result is the
        // error. A valid root is stored without its trailing slashes.
        config.siteRoot = normalizeSiteRoot(value);
        if (config.siteRoot.empty()) {
            return "--site-root needs an http:// or https:// address without quotes or blanks";
        }
    } else if (name == "--detail-limit") {
        // Zero is allowed, as the lower bound shows.
        const auto limit = parseBoundedInt(value, 0, 1'000'000'000);
        if (!limit) {
            return "--detail-limit needs a whole number of 0 or more";
        }
        config.detailLimit = *limit;
    } else if (name == "--login-failures") {
        // At least one failure must be allowed; zero is outside the range.
        const auto limit = parseBoundedInt(value, 1, 1'000'000);
        if (!limit) {
            return "--login-failures needs a whole number of 1 or more";
        }
        config.loginFailures = static_cast<int>(*limit);
    } else if (name == "--metrics-from") {
        // The range is parsed once to test it and once more to store it; the second parse runs
        // only after the first has succeeded.
        if (!AddressRange::parse(value)) {
            return "--metrics-from needs an address range ADDRESS/PREFIX, e.g. 192.0.2.0/24";
        }
        config.metricsFrom.push_back(*AddressRange::parse(value));
    } else if (name == "--trusted-proxy") {
        // The same form is accepted as for --metrics-from, parsed only once here, and each valid
        // value is appended.
        const auto range = AddressRange::parse(value);
        if (!range) {
            return "--trusted-proxy needs an address or ADDRESS/PREFIX (10.0.0.0/8, fd00::/8)";
        }
        config.trustedProxies.push_back(*range);
    } else if (name == "--login-threads") {
        const auto threads = parseBoundedInt(value, 1, 64);
        if (!threads) {
            return "--login-threads needs a whole number from 1 to 64";
        }
        config.passwordThreads = static_cast<unsigned>(*threads);
    } else if (name == "--login-queue") {
        // Zero is within bounds.
        const auto queue = parseBoundedInt(value, 0, 100000);
        if (!queue) {
            return "--login-queue needs a whole number from 0 to 100000";
        }
        config.passwordQueue = static_cast<std::size_t>(*queue);
    } else if (name == "--search-threads" || name == "--search-threads-per-address") {
        const auto threads = parseBoundedInt(value, 1, 64);
        if (!threads) {
            return name + " needs a whole number from 1 to 64";
        }
        (name == "--search-threads" ? config.searchThreads : config.searchThreadsPerAddress) =
            static_cast<unsigned>(*threads);
    } else if (name == "--search-queue" || name == "--search-queue-per-address") {
        // Both queue options accept zero. The usage text says more waiting searches get 503 or
        // 429.
        const auto queue = parseBoundedInt(value, 0, 100000);
        if (!queue) {
            return name + " needs a whole number from 0 to 100000";
        }
        (name == "--search-queue" ? config.searchQueue : config.searchQueuePerAddress) =
            static_cast<std::size_t>(*queue);
    } else if (name == "--site-cache" || name == "--row-cache" || name == "--posting-cache") {
        // Zero is in range; the usage text says it keeps nothing cached. The chained conditional
        // picks which of the three fields gets the value.
        const auto megabytes = parseBoundedInt(value, 0, 65536);
        if (!megabytes) {
            return name + " needs a number of MiB from 0 to 65536";
        }
        (name == "--site-cache"  ? config.siteCacheMegabytes
         : name == "--row-cache" ? config.rowCacheMegabytes
                                 : config.postingCacheMegabytes) = *megabytes;
    } else if (name == "--search-candidates") {
        const auto limit = parseBoundedInt(value, 1, 10'000'000);
        if (!limit) {
            return "--search-candidates needs a whole number from 1 to 10000000";
        }
        config.searchCandidates = *limit;
    } else if (name == "--tls-cert" || name == "--tls-key") {
        // Only emptiness is checked here. Whether the file exists is not checked, and the pairing
        // of the two is left to parseCommandLine.
        if (value.empty()) {
            return name + " needs a file name";
        }
        (name == "--tls-cert" ? config.tlsCertificateFile : config.tlsKeyFile) = value;
    } else if (name == "--register-limit" || name == "--report-limit" || name == "--report-pairs" ||
               name == "--search-limit" || name == "--site-search-limit") {
        // All five share one range of 0 to a billion, and the chained conditional picks the field
        // by name.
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
        // Reached for every name without its own branch. The first limit entry with an equal name
        // checks and applies the value and returns at once.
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
        // Reached only for a name absent from both the branches above and the limit table.
        return "unknown option " + name;
    }
    return {};
}

} // namespace

// True for the literal name "localhost" and for whatever isLoopbackClient accepts. Any other host
// name counts as not loopback.
bool isLoopbackAddress(const std::string& address)
{
    return address == "localhost" || isLoopbackClient(address);
}

// Builds one line of text from the config alone, listing the listeners' limits, the password and
// search pools and the per-address limits. It only reads config and has no other effect.
std::string publicServiceNotice(const ServerConfig& config)
{
    const HttpLimits& l = config.limits;
    // The bind address is printed as configured, without any name lookup.
    return "zorvane-server: listening on " + config.bind +
           ", beyond this machine: the service is public. Limits in force: bodies up to " +
           std::to_string(l.maxBodyBytes) + " bytes, request heads up to " +
           std::to_string(l.maxHeadBytes) + " bytes, " + std::to_string(l.maxConnections) +
           " connections per port, " + std::to_string(l.maxConnectionsPerAddress) +
           " per address, idle connections closed after " + std::to_string(l.idleTimeoutSeconds) +
           " s, requests due within " + std::to_string(l.requestTimeoutSeconds) + " s, " +
           std::to_string(config.passwordThreads) + " password checks at once and " +
           std::to_string(config.passwordQueue) + " waiting, " +
           std::to_string(config.searchThreads) + " searches at once (" +
           std::to_string(config.searchThreadsPerAddress) + " per address) and " +
           std::to_string(config.searchQueue) + " waiting (" +
           std::to_string(config.searchQueuePerAddress) + " per address), " +
           std::to_string(config.detailLimit) + " detail pages and " +
           std::to_string(config.searchLimit) + " search results per address and day, " +
           std::to_string(config.siteSearchLimit) + " site searches per address and minute, " +
           std::to_string(config.registerLimit) + " registrations per address and hour, " +
           std::to_string(config.loginFailures) + " failed logins and " +
           std::to_string(config.reportLimit) + " usage reports counted per address and minute" +
           (config.tlsCertificateFile.empty() ? ", plain HTTP (no --tls-cert)" : ", HTTPS") + ".";
}

namespace {

/// The largest password file read; a password is short.
constexpr std::uintmax_t kMaxPasswordFile = 4096;

/// True when the PostgreSQL address names a password (user:password@ or password=).
bool holdsPassword(const std::string& address)
{
    // The scan begins just after the scheme separator. Its only caller passes addresses that
    // isPostgresAddress has accepted.
    const std::size_t start = address.find("://") + 3;
    const std::size_t at = address.find('@', start);
    const std::size_t slash = address.find('/', start);
    const std::size_t colon = address.find(':', start);
    const bool inUser = at != std::string::npos && (slash == std::string::npos || at < slash) &&
                        colon != std::string::npos && colon < at;
    // A password in the query must be a parameter of its own, either the first ("?password=") or a
    // later one ("&password="). Because the search starts at the '?', text earlier in the address
    // is ignored.
    const std::size_t query = address.find('?');
    return inUser ||
           (query != std::string::npos && (address.find("?password=", query) != std::string::npos ||
                                           address.find("&password=", query) != std::string::npos));
}

/// `address` with the percent-encoded password as a query parameter.
std::string withPassword(const std::string& address, const std::string& password)
{
    // Percent-encodes every byte except letters, digits and the four characters "-", ".", "_" and
    // "~". Each other byte becomes '%' followed by two uppercase hex digits, so a space becomes
    // "%20" and '@' becomes "%40".
    std::string encoded;
    for (const char c : password) {
        // The cast to unsigned char keeps isalnum defined for bytes above 127 and makes the shifts
        // below work on values 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            static const char* const kHex = "0123456789ABCDEF";
            encoded += '%';
            // The high four bits pick the first digit and the low four bits the second.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    // The parameter is appended with '?' when the address has no query yet, and with '&' when it
    // already has one.
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "password=" + encoded;
}

} // namespace

// Reads credentials from a directory; a null or empty directory changes nothing. A tls-cert and
// tls-key pair there is used only when no certificate was configured. A db-password file there is
// then added to every PostgreSQL address that lacks a password. It returns an error text or empty,
// and a TLS error returns before the password file is read.
std::string applyCredentials(ServerConfig& config, const char* directory)
{
    if (directory == nullptr || *directory == '\0') {
        return {};
    }
    namespace fs = std::filesystem;
    const fs::path folder(directory);
    std::error_code error;
    // With the error_code overload, a missing or unreadable path just yields false. The same error
    // object is reused, so only the results are looked at.
    const bool certificate = fs::is_regular_file(folder / "tls-cert", error);
    const bool key = fs::is_regular_file(folder / "tls-key", error);
    if (config.tlsCertificateFile.empty() && (certificate || key)) {
        // Finding only one of the two files is an error naming which one is present and which one
        // is missing.
        if (certificate != key) {
            return std::string("the credentials hold ") + (certificate ? "tls-cert" : "tls-key") +
                   " without " + (certificate ? "tls-key" : "tls-cert");
        }
        config.tlsCertificateFile = (folder / "tls-cert").string();
        config.tlsKeyFile = (folder / "tls-key").string();
    }
    const fs::path passwordFile = folder / "db-password";
    // Without a password file the function succeeds, keeping any TLS files it picked up above.
    if (!fs::is_regular_file(passwordFile, error)) {
        return {};
    }
    // If the size cannot be read, file_size with an error_code returns the largest uintmax_t, so
    // that case is also reported as too large.
    if (fs::file_size(passwordFile, error) > kMaxPasswordFile) {
        return "the credential db-password is larger than " + std::to_string(kMaxPasswordFile) +
               " bytes";
    }
    // Binary mode hands over the bytes unchanged. The whole file is read through its stream buffer
    // in one go.
    std::ifstream in(passwordFile, std::ios::binary);
    std::string password((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading through istreambuf_iterator does not set the stream's flags, so this test mainly
    // catches a file that failed to open: such a stream is failed without being at end of file.
    if (!in.eof() && in.fail()) {
        return "the credential db-password cannot be read";
    }
    // Only trailing line ends are removed, so a file holding "pw\r\n" or "pw\n" gives "pw". Spaces
    // and tabs are kept as part of the password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
        password.pop_back();
    }
    // Both addresses are handled the same way. An address that already names its own password
    // keeps it, and a non-PostgreSQL value, such as a SQLite path, is left as it is.
    for (std::string* address : {&config.databasePath, &config.searchDatabase}) {
        if (isPostgresAddress(*address) && !holdsPassword(*address)) {
            *address = withPassword(*address, password);
        }
    }
    return {};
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
    // The scan covers the whole text, scheme included. The byte test refuses everything up to and
    // including the space, as well as DEL and every byte at or above it.
    for (const char c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' ||
            c == '\\') {
            return {};
        }
    }
    return out;
}

// An XDG_DATA_HOME value counts only when it starts with '/'. Otherwise, or when it is unset,
// $HOME/.local/share is used, and without HOME the base becomes the relative "./.local/share". The
// fixed "/zorvane/zorvane.db" is appended in every case.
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

namespace {

/// What the command line's grammar yields before the words are read as a command.
struct ParsedArguments
{
    ServerConfig config;
    std::vector<std::string> words; ///< the command and its argument
    // The value of --config. CLI11 refuses it during parsing unless it names an existing file.
    std::string configFile;
    // When set, parseCommandLine returns a Help command before any config-file reading or
    // cross-option check.
    bool help = false;
    bool version = false;
};

/// Reads `arguments` with the options of the program; an error text, or empty.
std::string parseArguments(std::vector<std::string> arguments, ParsedArguments& parsed)
{
    // Every value option is registered with a callback that runs applyOption at parse time. A
    // refusal is thrown as CLI::ValidationError and comes back from the ParseError handler as the
    // returned text. Unknown arguments are allowed through and checked only after a possible help
    // request.
    CLI::App app("zorvane-server");
    // Calling set_help_flag with no name removes CLI11's own help flag, so -h and --help are plain
    // flags read into parsed.help.
    app.set_help_flag(); // the program prints its own help (usageText, commandHelp)
    app.allow_extras();
    app.add_flag("-h,--help", parsed.help);
    app.add_flag("--version", parsed.version);
    app.add_option("--config", parsed.configFile)->check(CLI::ExistingFile);
    for (const std::string& name : valueOptionNames()) {
        // Repeatable options collect every occurrence (TakeAll). allow_extra_args(false) lets each
        // occurrence take only one word, so in "--trusted-proxy A B" the B is left for the
        // positional words.
        if (isRepeatable(name)) {
            app.add_option_function<std::vector<std::string>>(
                   name,
                   [&parsed, name](const std::vector<std::string>& values) {
                       for (const std::string& value : values) {
                           if (std::string error = applyOption(name, value, parsed.config);
                               !error.empty()) {
                               throw CLI::ValidationError(error);
                           }
                       }
                   })
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            continue;
        }
        // All other options apply only the last occurrence (TakeLast). When the file's arguments
        // come first and the command line's last, the command line's value is the one applied.
        app.add_option_function<std::string>(name,
                                             [&parsed, name](const std::string& value) {
                                                 if (std::string error =
                                                         applyOption(name, value, parsed.config);
                                                     !error.empty()) {
                                                     throw CLI::ValidationError(error);
                                                 }
                                             })
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // Every word that is not an option lands here, in order. Their number is checked against the
    // command's needs in parseCommandLine.
    app.add_option("command", parsed.words);
    // The vector is a copy, so the caller's arguments are not touched. Reversing keeps the
    // original order when CLI11 pops words off the back, and TakeLast depends on that order.
    std::reverse(arguments.begin(), arguments.end()); // CLI11 takes them from the back
    try {
        app.parse(arguments);
    } catch (const CLI::ArgumentMismatch& error) {
        // "--db: 1 required TEXT missing": the option is the part before the colon.
        const std::string text = error.what();
        // When there is no colon, find returns npos and the whole message is kept before " needs a
        // value" is added.
        return text.substr(0, text.find(':')) + " needs a value";
    } catch (const CLI::ParseError& error) {
        const std::string text = error.what();
        // This handler also receives the texts thrown by applyOption through ValidationError, and
        // the ExistingFile check on --config. Only an empty message is replaced by a generic one.
        return text.empty() ? std::string("wrong command line") : text;
    }
    if (parsed.help) {
        return {}; // help is shown whatever else the line holds
    }
    // Only leftovers starting with '-' are errors, and an "=VALUE" part is cut from the reported
    // name, so "--nope=1" is reported as "unknown option --nope".
    for (const std::string& extra : app.remaining()) {
        if (extra.rfind('-', 0) == 0) {
            return "unknown option " + extra.substr(0, extra.find('='));
        }
    }
    return {};
}

/// The options of a configuration file as command line arguments ("--KEY=VALUE"), in the
/// file's order; an error "FILE:LINE: reason" in `error` for a line that is no option.
std::vector<std::string> readConfigFile(const std::string& file, std::string& error)
{
    // Each accepted line becomes one "--KEY=VALUE" argument, in the file's order. The first bad
    // line stops the reading, sets error and gives an empty list.
    std::ifstream in(file);
    std::vector<std::string> arguments;
    if (!in) {
        error = file + ": cannot be read";
        return {};
    }
    const std::vector<std::string> names = valueOptionNames();
    // Values are applied here only to check them, so that a bad value is reported with the file
    // and line. The real config is filled later, when parseCommandLine parses the returned
    // arguments.
    ServerConfig scratch; // values are checked one by one, as the command line checks them
    std::string line;
    // Blank and comment lines are counted too, so the reported number is the line's number in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = file + ":" + std::to_string(number) + ": ";
        // Leading blanks, tabs and carriage returns are skipped. A '#' starts a comment only as
        // the first character left after them.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // A line with no '=' is refused before CLI11's TOML reader sees it.
        if (line.find('=') == std::string::npos) {
            error = where + "expected KEY = VALUE";
            return {};
        }
        std::istringstream one(line);
        const std::vector<CLI::ConfigItem> items = CLI::ConfigTOML().from_config(one);
        // Exactly one plain key with exactly one value is accepted. A key with parent sections, or
        // a value that yields several inputs, is refused.
        if (items.size() != 1 || !items[0].parents.empty() || items[0].inputs.size() != 1) {
            error = where + "expected KEY = VALUE with one value";
            return {};
        }
        const std::string name = "--" + items[0].name;
        const std::string& value = items[0].inputs[0];
        // Only value options are allowed as keys, so --config, --help and --version cannot be set
        // from a file.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            error = where + "unknown key " + items[0].name;
            return {};
        }
        if (const std::string problem = applyOption(name, value, scratch); !problem.empty()) {
            error = where + problem;
            return {};
        }
        // The "--NAME=VALUE" form keeps a value that starts with a dash attached to its option.
        arguments.push_back(name + "=" + value);
    }
    // Only bad() is taken as a read failure; stopping because the end of the file was reached is
    // normal.
    if (in.bad()) {
        error = file + ": cannot be read";
        return {};
    }
    return arguments;
}

} // namespace

// Parses once; when --config is given without help or version, parses again with the file's
// arguments placed before the command line, so that TakeLast lets the command line win while
// repeatable options get the file's values first. It then settles help or version, the pairing of
// TLS files, the default database, and the command and its argument. The first error found is
// returned in line.error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    ParsedArguments parsed;
    line.error = parseArguments(arguments, parsed);
    if (!line.error.empty()) {
        return line;
    }
    // A help or version request never reads the configuration file, so a broken file cannot stop
    // them.
    if (!parsed.help && !parsed.version && !parsed.configFile.empty()) {
        // The file's options first, so that the command line's win.
        std::vector<std::string> combined = readConfigFile(parsed.configFile, line.error);
        if (!line.error.empty()) {
            return line;
        }
        combined.insert(combined.end(), arguments.begin(), arguments.end());
        // The first pass has already applied the command line's values. Starting again from empty
        // keeps repeatable options from holding each command-line value twice.
        parsed = ParsedArguments();
        line.error = parseArguments(combined, parsed);
        if (!line.error.empty()) {
            return line;
        }
    }
    line.config = std::move(parsed.config);
    const std::vector<std::string>& positional = parsed.words;
    // Help wins over everything else. Its argument is the first positional word, and commandHelp
    // falls back to the general text when that word is no command.
    if (parsed.help) {
        // "COMMAND --help" and "--help COMMAND" both show the command's help.
        line.command = Command::Help;
        line.argument = positional.empty() ? std::string() : positional.front();
        return line;
    }
    if (parsed.version) {
        line.command = Command::Version;
        return line;
    }
    // Checked only after all sources are merged, so a certificate from the file and a key from the
    // command line still pair up.
    if (line.config.tlsCertificateFile.empty() != line.config.tlsKeyFile.empty()) {
        line.error = "--tls-cert and --tls-key go together";
        return line;
    }
    // The default is filled in only after the configuration file was read, so the file can set
    // --db.
    if (line.config.databasePath.empty()) {
        line.config.databasePath = defaultDatabasePath();
    }
    // Checked after the default path is filled in, so a --search-db given without --db is refused
    // because the default is a SQLite file.
    if (!line.config.searchDatabase.empty() && !isPostgresAddress(line.config.databasePath)) {
        line.error = "--search-db goes with a PostgreSQL --db";
        return line;
    }
    // With no words, the command is left as CommandLine sets it and the server runs.
    if (positional.empty()) {
        return line;
    }
    const std::string& name = positional.front();
    const auto command =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [&](const ServerCommand& known) { return name == known.name; });
    if (command == std::end(kCommands)) {
        line.error = "unknown command " + name;
        return line;
    }
    // "adduser" alone gives "adduser needs one NAME", and "users x" gives "users takes no
    // argument". Extra words after the argument are refused the same way.
    const bool takesArgument = command->argument[0] != '\0';
    if (positional.size() != (takesArgument ? 2U : 1U)) {
        line.error = name + (takesArgument ? std::string(" needs one ") + command->argument
                                           : std::string(" takes no argument"));
        return line;
    }
    line.command = command->command;
    if (takesArgument) {
        line.argument = positional[1];
    }
    return line;
}

// Finds the command by exact name and prints its usage, its help and the shared text about the
// database and exit codes. An unknown or empty name gives the full usageText instead.
std::string commandHelp(const std::string& name)
{
    for (const ServerCommand& command : kCommands) {
        if (name == command.name) {
            return std::string("Usage: zorvane-server [OPTIONS] ") + command.name +
                   (command.argument[0] != '\0' ? std::string(" ") + command.argument : "") +
                   "\n\n" + command.help +
                   "\nThe command works on the database of --db (see zorvane-server --help), also\n"
                   "while servers run on it. Exit codes: 0 done, 1 failed (the reason is on\n"
                   "standard error), 2 a wrong command line.\n";
        }
    }
    return usageText();
}

// The defaults and ranges in this text are plain prose, not read from limitOptions or the config,
// so they change only when the text itself is edited.
std::string usageText()
{
    return R"(Usage: zorvane-server [OPTIONS]              run the services and the resource site
       zorvane-server [OPTIONS] import FILE  add the ed2k links of FILE to the catalogue
       zorvane-server [OPTIONS] remove FILE  remove the ed2k links of FILE (- for
                                             standard input) from the catalogue
       zorvane-server [OPTIONS] adduser NAME create an account; the password is read
                                             from standard input
       zorvane-server [OPTIONS] deluser NAME delete an account
       zorvane-server [OPTIONS] passwd NAME  give an account a new password
       zorvane-server [OPTIONS] users        list the accounts
       zorvane-server [OPTIONS] stats        resources, accounts, today's searches
       zorvane-server COMMAND --help         what a command does
       zorvane-server --help | --version

Services (default port 18720): POST /Login, POST /PellowinSearch, POST /Tongji, the
forum's home page / and the registration page /register.
Resource site (default port 18721): /s.php?w=KEYWORDS&order=0[&page=N], /file/ID.

Options:
  --config FILE         read options from FILE first: KEY = VALUE lines whose keys are
                        the long option names without the dashes (bind = 0.0.0.0,
                        search-limit = 50000), # starts a comment line; options on the
                        command line win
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
  --row-cache MIB       memory for the resource rows that searches read on PostgreSQL
                        (default 64; 0 keeps none); rows are kept until the catalogue
                        changes, the least recently used dropped first
  --posting-cache MIB   memory for the search index's long posting lists on PostgreSQL
                        (default 32; 0 keeps none); lists are kept until the catalogue
                        or the index changes, the least recently used dropped first
  --tls-cert FILE       serve both ports over HTTPS with this certificate chain (PEM)
  --tls-key FILE        the certificate's private key (PEM); goes with --tls-cert
  --metrics-from RANGE  clients of ADDRESS/PREFIX may read GET /metrics besides loopback
                        (may be given several times); GET /healthz answers everyone
  --trusted-proxy ADDRESS[/PREFIX]  a proxy or load balancer in front of the server
                        (repeatable): a request it passes on counts against the client
                        its X-Forwarded-For names (the right-most address there that is
                        not a trusted proxy itself), and the proxy is not held to the
                        connections per address; from any other peer the header is
                        ignored

Limits (an IPv6 client address counts as its /64 network):
  --detail-limit N      detail pages of the site per address and day (default 500);
                        HEAD requests take none
  --search-limit N      results of the search service per address and day
                        (default 20000); over it the service answers 429. A keyword
                        search costs at least 10, one that stopped at its bounds
                        (marked "partial") all 200 it asked for
  --search-candidates N names one search may read and check (default 2000); a
                        search stops there with what it found, and says so
  --search-threads N    searches of the search service run at once, on threads of
                        their own (default 4); the addresses take turns, one search
                        each per round
  --search-threads-per-address N  searches one address runs at once (default 1), so
                        that the other threads are free for the other addresses
  --search-queue N      searches waiting for those threads (default 256); more get 503
                        with Retry-After
  --search-queue-per-address N  searches one address may have waiting besides those it
                        runs (default 16); more get 429 with Retry-After
  --site-search-limit N result pages of the site per address and minute, in bursts
                        of up to N (default 60; counted by each server process);
                        over it the site answers 429 with Retry-After
  --login-failures N    failed logins per minute, per user name and address, and per
                        address (default 10); names longer than 32 characters are
                        refused without a check
  --login-threads N     passwords checked at once, on threads of their own (default 2;
                        each check takes 64 MiB)
  --login-queue N       logins and registrations waiting for a password check
                        (default 32); more get 503 with Retry-After
  --register-limit N    registrations per address and hour (default 5; 0 closes
                        registration); over it the page answers 429
  --report-limit N      usage reports counted per address and minute (default 60);
                        the rest are answered but not counted
  --report-pairs N      different application/type pairs counted per day
                        (default 1000); further pairs are counted as (other)

Limits of each port (a refusal gets its standard status and a short text):
  --max-body BYTES      request bodies up to BYTES (default 65536); larger ones get 413,
                        a POST without Content-Length 411, any Content-Encoding 415,
                        a head framed two ways (Content-Length with Transfer-Encoding,
                        either twice, a Transfer-Encoding other than chunked, a blank
                        in a header name, HTTP/1.1 without Host) 400 and a closed
                        connection
  --max-head BYTES      request line and headers up to about BYTES (default 32768); a
                        larger head, or very many short lines, gets 431 or a closed
                        connection
  --max-connections N   connections open at once (default 1000); once an eighth of
                        them are left, the addresses holding most get no more, and
                        when none is left, a newcomer takes the place of the oldest
                        connection still waiting for its request of the address
                        holding most
  --max-per-address N   connections open at once from one client address (default 32)
  --idle-timeout SECONDS  close connections silent for this long (default 15)
  --request-timeout SECONDS  close a connection whose request (head and body) has not
                        arrived this long after it opened, however steadily it
                        trickles (default 30; on a kept-alive connection, counted from
                        the idle time-out after the last reply)
  --threads N           threads serving the connections by events (default 4)

Other options:
  -h, --help            show this text
  --version             print the version

Import reads one link per line (ed2k://|file|NAME|SIZE|HASH|/); blank lines and lines
starting with # are skipped, invalid lines (and lines over 64 KiB) are counted and the
first 100 reported by number, links already present (same hash and size) are not added
twice. Links are committed 1000 at a time, so a server on the same database keeps
serving; its writes that cannot wait that long get 503 with Retry-After. A read or database error stops the
import with exit code 1, naming the line and how many links were already committed.

The limits are kept in the database, so that servers on the same database share them.

The server logs one line per request to standard error and stops cleanly on SIGINT or
SIGTERM. Listening beyond loopback (--bind other than 127.0.0.0/8 or ::1), it says so in
one line with the limits in force.
)";
}

} // namespace zorvane::server
