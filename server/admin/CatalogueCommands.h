// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The catalogue commands of zorvane-server: import and remove, and the completion of an
// earlier version's search keys that the server and the import run first.

#include <string>

namespace zorvane::server {

class ConnectionPool;
struct ServerConfig;

/// Makes the search keys and index entries that a database of an earlier version lacks,
/// printing progress.
void completeSearchKeys(ConnectionPool& pool);

/// Adds the ed2k links of `file` to the catalogue; prints what it added, the invalid lines
/// by number on standard error. 1 when the file cannot be read or the import stops
/// part-way (what was committed before stays).
int runImport(const ServerConfig& config, const std::string& file);

/// Removes the ed2k links listed in `file` ("-": standard input) from the catalogue and
/// its search index, a link being known by its hash and size; prints how many were
/// removed and not found (the first not found by line). 1 when the file cannot be read
/// or the database fails part-way (what was committed before stays removed).
int runRemove(const ServerConfig& config, const std::string& file);

} // namespace zorvane::server
