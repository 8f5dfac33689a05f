// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Numbers.h"

#include <array>
#include <charconv>

namespace zorvane::server {

std::optional<std::int64_t> parseBoundedInt(std::string_view text, std::int64_t low,
                                            std::int64_t high)
{
    std::int64_t value = 0;
    // from_chars accepts a leading '-' but no '+' or blanks, and reports overflow through the
    // error code.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: "12a" stops at 'a'. A value outside low..high is refused
    // as well.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

std::string fixedPoint(double value, int decimals)
{
    std::array<char, 64> buffer{};
    // Rounds to `decimals` places; the text ends at result.ptr, since to_chars writes no NUL.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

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
    // Returning -1 lets callers tell a non-digit apart from the digit zero.
    return -1;
}

} // namespace zorvane::server
