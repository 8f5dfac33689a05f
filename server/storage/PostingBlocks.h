// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Posting lists as the PostgreSQL search index stores them: the ascending order keys of the
// resources that have one term, cut into blocks of at most kBlockKeys. A block is kept as
// its first key, its last key and the differences between neighbouring keys, each a
// little-endian base-128 number (seven bits a byte, the high bit set on all but the last
// byte): bytes in the database, written to it as hexadecimal text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

struct PostingBlock
{
    std::int64_t firstKey = 0;
    std::int64_t lastKey = 0;
    std::string deltasHex; ///< the differences after the first key
};

inline constexpr std::size_t kBlockKeys = 256;

/// A block as a search reads it: where it lies and its differences' bytes.
struct ReadBlock
{
    std::int64_t firstKey = 0;
    std::int64_t segment = 0;
    std::int64_t lastKey = 0;
    std::string deltas; ///< the differences' bytes
};

/// Blocks of `keys`, which must be ascending and distinct.
std::vector<PostingBlock> encodePostings(const std::vector<std::int64_t>& keys);

/// Appends the keys of a block to `keys`. Throws std::runtime_error when `deltasHex` is
/// not a block's differences (the database was changed by something else).
void decodePostings(std::int64_t firstKey, std::string_view deltasHex,
                    std::vector<std::int64_t>& keys);
/// The same from the differences' bytes, as the database keeps them.
void decodePostingBytes(std::int64_t firstKey, std::string_view deltas,
                        std::vector<std::int64_t>& keys);

} // namespace zorvane::server
