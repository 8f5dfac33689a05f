// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a list of ed2k links, one per line, into the catalogue (or removes them from it). Blank
// lines and lines starting with "#" are skipped; invalid lines are counted, the first 100 reported
// by number; a line longer than 64 KiB is invalid and never read into memory whole; a link already
// present (same hash and size) is counted, not added again. Links are stored and committed in short
// transactions of 1000, so that a server on the same database waits little for its own writes; a
// batch the database was too busy to take is tried again a few times. When reading or storing fails
// part-way, the import stops there and the links of the batches committed before it stay.

#include <cstdint>
#include <istream>
#include <optional>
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

    /// Invalid lines reported at most; the rest are counted only.
    static constexpr std::size_t kReportedProblems = 100;
    /// Lines longer than this are invalid.
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    std::int64_t added = 0;                  ///< new links committed
    std::int64_t alreadyPresent = 0;         ///< among the lines read up to the last commit
    std::int64_t removed = 0;                ///< removing: links found and removed (committed)
    std::int64_t notFound = 0;               ///< removing: links the catalogue does not hold
    std::vector<std::int64_t> notFoundLines; ///< the first kReportedProblems of them
    std::vector<Problem> invalid;            ///< the first kReportedProblems invalid lines
    std::int64_t invalidCount = 0;           ///< every invalid line
    /// Set when the import stopped part-way: the line it stopped at and why. Nothing of
    /// the batch open at that moment is kept; `added` counts what was committed before.
    /// A batch refused by the database is named by its first line, and the reason by all
    /// its lines ("cannot store the links of lines A–B: ..."): which link of it was
    /// refused is not known.
    std::optional<Problem> failure;
};

/// Imports every valid line of `input`, committing in batches. A read error of the
/// stream or a database error ends the import with `failure` set; it does not throw.
ImportReport importLinks(std::istream& input, Connection& connection);

/// As importLinks, but removes the links read from the catalogue and its search index (a
/// link is known by its hash and size; its name does not matter).
ImportReport removeLinks(std::istream& input, Connection& connection);

} // namespace zorvane::server
