// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small UTF-8 helpers for checking outside input.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server::utf8 {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values
/// above U+10FFFF).
bool isValid(std::string_view text);

/// Number of code points of valid UTF-8 text.
std::size_t length(std::string_view text);

/// True when the text holds a C0 control character or DEL.
bool hasControl(std::string_view text);

/// ASCII letters folded to lower case; every other byte unchanged.
std::string asciiLower(std::string_view text);

/// Blanks (ASCII white space and U+3000) removed from both ends.
std::string trim(std::string_view text);

/// The words of `text` split at blanks (ASCII white space and U+3000), empty ones dropped.
std::vector<std::string> words(std::string_view text);

} // namespace zorvane::server::utf8
