// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The catalogue commands of zorvane-server beside import: remove.

#include <string>

namespace zorvane::server {

struct ServerConfig;

/// Removes the ed2k links listed in `file` ("-": standard input) from the catalogue and
/// its search index, a link being known by its hash and size; prints how many were
/// removed and not found (the first not found by line). 1 when the file cannot be read
/// or the database fails part-way (what was committed before stays removed).
int runRemove(const ServerConfig& config, const std::string& file);

} // namespace zorvane::server
