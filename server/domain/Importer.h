#pragma once

// Reads a list of ed2k links, one per line, into the catalogue. Blank lines and lines
// starting with "#" are skipped; invalid lines are reported by number; a link already
// present (same hash and size) is counted, not added again.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zorvane::server {

class Connection;

struct ImportReport
{
    struct Problem
    {
        std::int64_t line = 0; ///< 1-based
        std::string reason;
    };

    std::int64_t added = 0;
    std::int64_t alreadyPresent = 0;
    std::vector<Problem> invalid;
};

/// Imports every valid line of `input`, committing in batches.
ImportReport importLinks(std::istream& input, Connection& connection);

} // namespace zorvane::server
