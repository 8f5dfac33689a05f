// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole columns sent to PostgreSQL as one parameter each: an array literal, cast in the SQL
// (CAST(?1 AS TEXT[]), CAST(?2 AS BIGINT[])) and read with unnest().

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::server {

/// An array literal of PostgreSQL with every item quoted.
std::string postgresArray(const std::vector<std::string>& items);
std::string postgresArray(const std::vector<std::int64_t>& items);

} // namespace zorvane::server
