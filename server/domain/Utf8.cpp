// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Utf8.h"

namespace zorvane::server::utf8 {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// Length in bytes of the blank at `pos`, or 0.
std::size_t blankAt(std::string_view text, std::size_t pos)
{
    // The caller keeps `pos` below text.size(). substr clamps at the end, so a partial U+3000
    // sequence in the last bytes does not match.
    if (isAsciiBlank(text[pos])) {
        return 1;
    }
    if (text.substr(pos, kIdeographicSpace.size()) == kIdeographicSpace) {
        return kIdeographicSpace.size();
    }
    return 0;
}

} // namespace

// The caller keeps `pos` below text.size(). The lead byte gives the number of continuation bytes
// and the smallest value that length may hold; a bare continuation byte or an F8–FF lead is
// rejected.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return CodePoint{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // There must be `extra` bytes after `pos`. Example: a three-byte lead two bytes before the end
    // gives size − pos = 2 ≤ 2, so nullopt.
    if (text.size() - pos <= extra) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        // Every following byte must have the form 10xxxxxx; each adds its low six bits to the
        // value.
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), UTF-16 surrogates, and values above
    // U+10FFFF, which F4 90 and the F5–F7 leads that pass the mask can produce.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return CodePoint{value, extra + 1};
}

bool isValid(std::string_view text)
{
    // Steps by each code point's byte count; empty text is valid.
    for (std::size_t i = 0; i < text.size();) {
        const auto point = decodeAt(text, i);
        if (!point) {
            return false;
        }
        i += point->bytes;
    }
    return true;
}

bool isBidiControl(char32_t value)
{
    return value == 0x061C || value == 0x200E || value == 0x200F ||
           (value >= 0x202A && value <= 0x202E) || (value >= 0x2066 && value <= 0x2069);
}

bool hasC1OrBidiControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto point = decodeAt(text, i);
        if (!point) {
            // A malformed sequence ends the scan with false, so nothing after it is looked at.
            return false;
        }
        // Compared as decoded code points, not bytes: continuation bytes 0x80–0x9F inside other
        // characters are not taken for C1 controls.
        if ((point->value >= 0x80 && point->value <= 0x9F) || isBidiControl(point->value)) {
            return true;
        }
        i += point->bytes;
    }
    return false;
}

std::size_t length(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // Counts every byte that is not a continuation byte (10xxxxxx), one per code point.
        // Example: "中a" is 4 bytes and counts 2.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool hasControl(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Looks at bytes only. Every byte of a multi-byte character is 0x80 or above, so none of
        // them counts as a control.
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t blank = blankAt(text, begin);
        if (blank == 0) {
            break;
        }
        begin += blank;
    }
    std::size_t end = text.size();
    // From the end, a trailing ASCII blank is tried first, then a U+3000 sequence ending exactly
    // at `end`. The length test keeps the match from reaching back before `begin`. Example: U+3000
    // "a" U+3000 gives "a".
    while (end > begin) {
        if (isAsciiBlank(text[end - 1])) {
            --end;
        } else if (end - begin >= kIdeographicSpace.size() &&
                   text.substr(end - kIdeographicSpace.size(), kIdeographicSpace.size()) ==
                       kIdeographicSpace) {
            end -= kIdeographicSpace.size();
        } else {
            break;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t blank = blankAt(text, i);
        if (blank > 0) {
            if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
            i += blank;
        } else {
            // In valid UTF-8 no blank can start inside another character, so bytes copied one at a
            // time still make whole characters in each word.
            current.push_back(text[i]);
            ++i;
        }
    }
    if (!current.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

} // namespace zorvane::server::utf8
