// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PostingBlocks.h"

#include <algorithm>
#include <stdexcept>

namespace zorvane::server {

namespace {

// Indexed by a nibble's value, so it writes lowercase; hexDigitValue reads either case back.
constexpr char kDigits[] = "0123456789abcdef";

/// The value of a hexadecimal digit, -1 for any other character.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Writes `value` as little-endian base-128, low seven bits first, each byte as two hex digits,
// with the high bit set while more bits remain. For example, 300 gives 0xAC (44 with the high bit)
// and then 0x02, so "ac02".
void appendNumber(std::string& hex, std::uint64_t value)
{
    // A do-while, so that zero still writes one byte, "00".
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    } while (value != 0);
}

[[noreturn]] void malformed()
{
    throw std::runtime_error("a block of the search index is damaged");
}

} // namespace

// Cuts `keys` into runs of kBlockKeys: 600 keys give blocks of 256, 256 and 88, and no keys give
// no blocks. The first and last key are kept as they are, and only the n-1 differences are
// encoded. Keys {5, 7, 300} give first 5, last 300 and "02a502" (2, then 293).
std::vector<PostingBlock> encodePostings(const std::vector<std::int64_t>& keys)
{
    std::vector<PostingBlock> blocks;
    for (std::size_t start = 0; start < keys.size(); start += kBlockKeys) {
        const std::size_t end = std::min(keys.size(), start + kBlockKeys);
        PostingBlock block{keys[start], keys[end - 1], {}};
        for (std::size_t i = start + 1; i < end; ++i) {
            // Ascending keys make each difference positive, so the unsigned cast keeps its value.
            appendNumber(block.deltasHex, static_cast<std::uint64_t>(keys[i] - keys[i - 1]));
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

namespace {

/// Appends the keys after `firstKey` whose differences are `size` bytes, the i-th given by
/// `byteAt(i)` (negative: not a byte).
template <typename ByteAt>
void decodeDeltas(std::int64_t firstKey, std::size_t size, const ByteAt& byteAt,
                  std::vector<std::int64_t>& keys)
{
    // The first key comes from the block itself, so empty differences still yield one key.
    keys.push_back(firstKey);
    std::uint64_t key = static_cast<std::uint64_t>(firstKey);
    std::uint64_t delta = 0;
    int shift = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int value = byteAt(i);
        // A tenth byte starts at shift 63; an eleventh would run past 64 bits and is rejected.
        if (value < 0 || shift > 63) {
            malformed();
        }
        const auto byte = static_cast<std::uint64_t>(value);
        delta |= (byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            if (delta == 0) {
                malformed(); // keys are distinct
            }
            // Unsigned addition, so a damaged delta wraps rather than overflowing a signed key.
            key += delta;
            keys.push_back(static_cast<std::int64_t>(key));
            delta = 0;
            shift = 0;
        }
    }
    // A nonzero shift means the last byte still had its high bit set: the number was cut off.
    if (shift != 0) {
        malformed();
    }
}

} // namespace

void decodePostings(std::int64_t firstKey, std::string_view deltasHex,
                    std::vector<std::int64_t>& keys)
{
    // An odd count of hex digits cannot make whole bytes.
    if (deltasHex.size() % 2 != 0) {
        malformed();
    }
    decodeDeltas(
        firstKey, deltasHex.size() / 2,
        [&](std::size_t i) {
            const int high = hexDigitValue(deltasHex[2 * i]);
            const int low = hexDigitValue(deltasHex[2 * i + 1]);
            // -1 when either digit is not hexadecimal, which makes decodeDeltas throw.
            return high < 0 || low < 0 ? -1 : high << 4 | low;
        },
        keys);
}

void decodePostingBytes(std::int64_t firstKey, std::string_view deltas,
                        std::vector<std::int64_t>& keys)
{
    // Through unsigned char, so bytes from 0x80 up stay non-negative and are not taken for "not a
    // byte".
    decodeDeltas(
        firstKey, deltas.size(),
        [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(deltas[i])); },
        keys);
}

} // namespace zorvane::server
