// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small text rules shared by the HTML classes: ASCII-only case folding and the
// whole-number reading of attribute values.

#include <QChar>
#include <QStringView>

namespace zorvane::html {

/// The character with A to Z folded to a to z; every other character unchanged.
inline QChar LowerAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
}

/// Equal after folding the ASCII letters only; two empty texts are equal.
bool SameText(QStringView a, QStringView b);

/// The whole value read as a 32-bit integer: leading blanks, an optional sign, then decimal
/// digits or hexadecimal digits after '$', 'x', 'X', "0x" or "0X"; nothing may follow.
/// Anything else, or a number that does not fit in 32 bits, reads as 0.
int TextToInteger(QStringView text);

} // namespace zorvane::html
