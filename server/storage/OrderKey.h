// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The position of a resource in the catalogue's search index, one number: ascending
// weight (the catalogue gives the length of the name), then newer (higher) ids first.
// Reading the index in key order so yields the resources in that order, and the id comes
// back from the key.

#include <cstdint>

namespace zorvane::server {

/// Ids must be at most this; weights below 2^20.
inline constexpr std::int64_t kMaxIndexedId = (std::int64_t{1} << 40) - 1;

/// Throws std::out_of_range for an id or weight the key has no room for.
std::int64_t orderKey(std::int64_t weight, std::int64_t id);
std::int64_t idOfOrderKey(std::int64_t orderKey);

} // namespace zorvane::server
