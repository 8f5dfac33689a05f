// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The version of the catalogue: a number that grows with every change to the resources
// (added, changed or deleted by any process on the database, the importer included),
// kept by triggers of the schema. What was found at one version holds until it moves.

#include <cstdint>

namespace zorvane::server {

class Connection;

/// The catalogue's version as `connection` sees it now.
std::int64_t catalogueVersion(Connection& connection);

} // namespace zorvane::server
