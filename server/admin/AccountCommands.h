// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The account and statistics commands of zorvane-server, run by the operator on the
// server's database (also while servers run on it): adduser, deluser, passwd, users and
// stats. Each prints what it did to standard output and returns the program's exit code:
// 0 when done, 1 with a message on standard error naming what was wrong.

#include <string>

namespace zorvane::server {

struct ServerConfig;

/// Creates an account; the password is read twice from a terminal without echo, once
/// from a pipe.
int runAddUser(const ServerConfig& config, const std::string& name);

/// Deletes an account and the failed logins counted for its name.
int runDelUser(const ServerConfig& config, const std::string& name);

/// Gives an account a new password, read as adduser reads it; the password rules of
/// registration apply.
int runPasswd(const ServerConfig& config, const std::string& name);

/// Lists the accounts: name, when created and when last logged in (local time).
int runUsers(const ServerConfig& config);

/// Prints the number of resources and accounts, and today's searches and detail pages.
int runStats(const ServerConfig& config);

} // namespace zorvane::server
