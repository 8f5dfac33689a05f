// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/pages/HtmlText.h"

#include "server/domain/Numbers.h"

namespace zorvane::server::html {

std::string escape(std::string_view text)
{
    std::string out;
    // The input size is only a lower bound, since each replaced character adds bytes. Bytes of
    // multi-byte UTF-8 sequences never equal one of the five ASCII characters, so they pass
    // through unchanged.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string sizeText(std::int64_t bytes)
{
    // Units step by 1024: 1536 bytes give "1.50 KB", and 1023 give "1023 Bytes". A negative count
    // falls through to the last line.
    constexpr double kKilo = 1024.0;
    const auto value = static_cast<double>(bytes);
    if (value >= kKilo * kKilo * kKilo) {
        return fixedPoint(value / (kKilo * kKilo * kKilo), 2) + " GB";
    }
    if (value >= kKilo * kKilo) {
        return fixedPoint(value / (kKilo * kKilo), 2) + " MB";
    }
    if (value >= kKilo) {
        return fixedPoint(value / kKilo, 2) + " KB";
    }
    return std::to_string(bytes) + " Bytes";
}

std::string queryEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned byte keeps both hex lookups in 0 to 15 for bytes above 0x7F. For example,
        // "a b/c" becomes "a+b%2Fc".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace zorvane::server::html
