// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PostingBlocks.h"

#include <algorithm>
#include <stdexcept>

namespace zorvane::server {

namespace {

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

void appendNumber(std::string& hex, std::uint64_t value)
{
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

std::vector<PostingBlock> encodePostings(const std::vector<std::int64_t>& keys)
{
    std::vector<PostingBlock> blocks;
    for (std::size_t start = 0; start < keys.size(); start += kBlockKeys) {
        const std::size_t end = std::min(keys.size(), start + kBlockKeys);
        PostingBlock block{keys[start], keys[end - 1], {}};
        for (std::size_t i = start + 1; i < end; ++i) {
            appendNumber(block.deltasHex, static_cast<std::uint64_t>(keys[i] - keys[i - 1]));
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void decodePostings(std::int64_t firstKey, std::string_view deltasHex,
                    std::vector<std::int64_t>& keys)
{
    if (deltasHex.size() % 2 != 0) {
        malformed();
    }
    keys.push_back(firstKey);
    std::uint64_t key = static_cast<std::uint64_t>(firstKey);
    std::uint64_t delta = 0;
    int shift = 0;
    for (std::size_t i = 0; i < deltasHex.size(); i += 2) {
        const int high = hexDigitValue(deltasHex[i]);
        const int low = hexDigitValue(deltasHex[i + 1]);
        if (high < 0 || low < 0 || shift > 63) {
            malformed();
        }
        const auto byte = static_cast<std::uint64_t>(high << 4 | low);
        delta |= (byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
            if (delta == 0) {
                malformed(); // keys are distinct
            }
            key += delta;
            keys.push_back(static_cast<std::int64_t>(key));
            delta = 0;
            shift = 0;
        }
    }
    if (shift != 0) {
        malformed();
    }
}

} // namespace zorvane::server
