// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numbers read from and written as text: options, query fields, link sizes and the
// figures the pages and the request log print.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

/// A whole decimal number from `low` to `high`, the whole text and nothing else (no sign
/// but a leading "-", no blanks); nullopt otherwise.
std::optional<std::int64_t> parseBoundedInt(std::string_view text, std::int64_t low,
                                            std::int64_t high);

/// The value of a hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

/// A number with a fixed count of decimals, always with a point: fixedPoint(0.0004, 3)
/// is "0.000".
std::string fixedPoint(double value, int decimals);

} // namespace zorvane::server
