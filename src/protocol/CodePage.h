// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conversion between UTF-16 text and 8-bit "ANSI" text.
//
// The program's 8-bit texts are in the ANSI code page, which on this platform is
// code page 936 (GBK). A character that GBK cannot represent becomes "?" (0x3F),
// one "?" per character (a character outside the BMP counts as one character).

#include <QByteArray>
#include <QString>

namespace zorvane::protocol {

/// UTF-16 text to 8-bit text in code page 936.
QByteArray toAnsi(const QString& text);

/// 8-bit text in code page 936 to UTF-16. Bytes that do not form a GBK character
/// become U+FFFD.
QString fromAnsi(const QByteArray& bytes);

} // namespace zorvane::protocol
