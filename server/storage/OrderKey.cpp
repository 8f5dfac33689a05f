// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/OrderKey.h"

#include <stdexcept>

namespace zorvane::server {

std::int64_t orderKey(std::int64_t weight, std::int64_t id)
{
    // Both bounds are what the key has room for: the id fits the low 40 bits without reaching
    // zero, and a weight under 2^20 keeps the key positive.
    if (id <= 0 || id > kMaxIndexedId || weight < 0 || weight >= (1 << 20)) {
        throw std::out_of_range("resource id or name length out of the index's range");
    }
    // For example, weight 3 and id 5 give 3·2^40 + (2^40 − 6), so of two equal weights the higher
    // id gets the lower key.
    return (weight << 40) | (kMaxIndexedId - id);
}

std::int64_t idOfOrderKey(std::int64_t orderKey)
{
    return kMaxIndexedId - (orderKey & kMaxIndexedId);
}

} // namespace zorvane::server
