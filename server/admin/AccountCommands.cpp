// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/admin/AccountCommands.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "server/domain/AccountRules.h"
#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/domain/DailyActivity.h"
#include "server/domain/DailyBudget.h"
#include "server/domain/LoginLimiter.h"
#include "server/http/ServerApp.h"
#include "server/http/ServerConfig.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

/// One line of standard input without its line end; with echo off on a terminal.
/// Nothing at the end of the input.
std::optional<std::string> readSecretLine(const char* prompt)
{
    // Echo is changed only on a terminal, and the prompt goes to standard error so standard output
    // stays free for results.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // The saved settings are restored straight after the read, before any return, so the
        // terminal is never left without echo.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // Only when nothing at all was read; an empty line still gives an empty string, and a last
    // line without a line end is still returned.
    if (!read && line.empty()) {
        return std::nullopt;
    }
    // Drops a trailing carriage return, so input with CRLF line ends gives the same password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

/// The new password and its confirmation: twice from a terminal, once from a pipe.
/// Nothing (with a message) when standard input ended first.
std::optional<std::pair<std::string, std::string>> readNewPassword()
{
    const auto password = readSecretLine("Password: ");
    if (!password) {
        std::fprintf(stderr, "zorvane-server: no password on standard input\n");
        return std::nullopt;
    }
    // From a pipe the single line is also its confirmation, so the two values always match.
    if (isatty(STDIN_FILENO) == 0) {
        return std::pair{*password, *password};
    }
    const auto confirmation = readSecretLine("Password again: ");
    if (!confirmation) {
        std::fprintf(stderr, "zorvane-server: no password on standard input\n");
        return std::nullopt;
    }
    return std::pair{*password, *confirmation};
}

/// The pool of the configuration's database, which is created when missing.
ConnectionPool openDatabase(const ServerConfig& config)
{
    // The database folder is made before the pool opens the database file in it.
    ensureDatabaseFolder(config.databasePath);
    return ConnectionPool(config.databasePath);
}

// Returns 1 so callers can hand it back as the exit code.
int noSuchAccount(const std::string& name)
{
    std::fprintf(stderr, "zorvane-server: there is no account named %s\n", name.c_str());
    return 1;
}

std::string localTime(std::int64_t unixSeconds)
{
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    // The format needs 19 characters for a four-digit year, which fits in the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

int runAddUser(const ServerConfig& config, const std::string& name)
{
    // The password is read and checked before the database is opened, so a refused password
    // creates no database.
    const auto password = readNewPassword();
    if (!password) {
        return 1;
    }
    if (const std::string error = checkNewAccount(name, password->first, password->second);
        !error.empty()) {
        std::fprintf(stderr, "zorvane-server: %s\n", error.c_str());
        return 1;
    }
    ConnectionPool pool = openDatabase(config);
    const auto connection = pool.acquire();
    // Only NameTaken counts as failure; any other outcome is reported as created.
    if (Accounts(*connection).add(name, password->first) == Accounts::AddOutcome::NameTaken) {
        std::fprintf(stderr, "zorvane-server: the name %s is taken\n", name.c_str());
        return 1;
    }
    std::printf("account %s created\n", name.c_str());
    return 0;
}

int runDelUser(const ServerConfig& config, const std::string& name)
{
    ConnectionPool pool = openDatabase(config);
    {
        const auto connection = pool.acquire();
        if (!Accounts(*connection).remove(name)) {
            return noSuchAccount(name);
        }
    }
    LoginLimiter(pool).forgetUser(name);
    std::printf("account %s deleted\n", name.c_str());
    return 0;
}

int runPasswd(const ServerConfig& config, const std::string& name)
{
    ConnectionPool pool = openDatabase(config);
    {
        const auto connection = pool.acquire();
        if (!Accounts(*connection).exists(name)) {
            return noSuchAccount(name);
        }
    }
    const auto password = readNewPassword();
    if (!password) {
        return 1;
    }
    // Only the password rules apply here, since the name already exists.
    if (const std::string error = checkNewPassword(password->first, password->second);
        !error.empty()) {
        std::fprintf(stderr, "zorvane-server: %s\n", error.c_str());
        return 1;
    }
    // A fresh connection is taken after the read, and the account may have gone in the meantime;
    // that case is handled below.
    const auto connection = pool.acquire();
    if (!Accounts(*connection).changePassword(name, password->first)) {
        return noSuchAccount(name); // deleted meanwhile
    }
    std::printf("password of %s changed\n", name.c_str());
    return 0;
}

int runUsers(const ServerConfig& config)
{
    ConnectionPool pool = openDatabase(config);
    const auto connection = pool.acquire();
    const auto accounts = Accounts(*connection).list();
    // Rows go tab-separated to standard output, and the count to standard error, so piped output
    // holds only the table.
    std::printf("NAME\tCREATED\tLAST LOGIN\n");
    for (const AccountRecord& account : accounts) {
        std::printf("%s\t%s\t%s\n", account.name.c_str(), localTime(account.createdAt).c_str(),
                    account.lastLoginAt ? localTime(*account.lastLoginAt).c_str() : "never");
    }
    std::fprintf(stderr, "%zu accounts\n", accounts.size());
    return 0;
}

int runStats(const ServerConfig& config)
{
    ConnectionPool pool = openDatabase(config);
    const auto connection = pool.acquire();
    // Today is counted as DailyBudget::dayOf counts days, the same day number the detail page
    // budget uses.
    const std::int64_t today = DailyBudget::dayOf(std::time(nullptr));
    const DailyActivity::Counts counts = DailyActivity::stored(*connection, today);
    std::printf("resources: %lld\n", static_cast<long long>(Catalogue(*connection).size()));
    std::printf("accounts: %lld\n", static_cast<long long>(Accounts(*connection).count()));
    // The total is the sum of the service and site searches stored for today.
    std::printf("searches today (UTC): %lld (service %lld, site %lld)\n",
                static_cast<long long>(counts.serviceSearches + counts.siteSearches),
                static_cast<long long>(counts.serviceSearches),
                static_cast<long long>(counts.siteSearches));
    std::printf("detail pages today (UTC): %lld\n", static_cast<long long>(counts.detailPages));
    return 0;
}

} // namespace zorvane::server
