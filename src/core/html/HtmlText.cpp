// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/HtmlText.h"

#include <cstdint>

namespace zorvane::html {

// Lengths are compared first. Each character must then be identical or equal after ASCII folding:
// "TABLE" equals "table", but an accented capital and its small letter differ.
bool SameText(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

} // namespace

// For example, "  -$10" skips the blanks, reads the sign and the '$' prefix, and returns -16.
// "$FFFFFFFF" fits the 32-bit hex limit and returns -1.
int TextToInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A text with no digits, such as "", "-" or "$", reads as 0.
    if (i == n) {
        return 0;
    }
    // Hexadecimal numbers may use all 32 bits (so $FFFFFFFF is -1); decimal ones must
    // fit the signed range.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit =
            hex ? HexDigit(text[i].unicode())
                : ((text[i] >= u'0' && text[i] <= u'9') ? text[i].unicode() - u'0' : -1);
        if (digit < 0) {
            return 0;
        }
        value = value * (hex ? 16 : 10) + std::uint64_t(digit);
        // The check runs after each digit, so value never exceeds limit * 16 + 15 and the 64-bit
        // accumulator cannot overflow.
        if (value > limit) {
            return 0;
        }
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // The negation is done in unsigned arithmetic, so "-2147483648" (bits 0x80000000) gives
    // INT_MIN without a signed overflow.
    const auto result = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return result;
}

} // namespace zorvane::html
