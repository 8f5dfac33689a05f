// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search of the first server version, kept for the benchmark's comparison: names
// matched with a trigram index over the names themselves (words of three or more
// characters), a bounded scan for shorter words, the shortest of the first 1,000 matches
// returned. It needs its index, which buildLegacyIndex adds to a catalogue.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/domain/Catalogue.h"

namespace zorvane::server {

class Connection;

/// Builds (once) the trigram index of the names that the old search reads.
void buildLegacyIndex(Connection& connection);

std::vector<Resource> legacySearch(Connection& connection, std::string_view keywords,
                                   std::size_t limit);

} // namespace zorvane::server
