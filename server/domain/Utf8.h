// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small UTF-8 helpers for checking outside input.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server::utf8 {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values
/// above U+10FFFF).
bool isValid(std::string_view text);

/// One code point and the bytes it takes.
struct CodePoint
{
    char32_t value = 0;
    std::size_t bytes = 0;
};

/// The well-formed code point that starts at byte `pos`; nullopt when none does.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t pos);

/// True for the controls of bidirectional text (U+061C, U+200E, U+200F, U+202A to U+202E,
/// U+2066 to U+2069): they make a name show otherwise than it reads ("exe.jpg").
bool isBidiControl(char32_t value);

/// True when valid UTF-8 text holds a C1 control (U+0080 to U+009F) or a bidi control.
bool hasC1OrBidiControl(std::string_view text);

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
