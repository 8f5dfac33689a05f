// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable GoogleTest output for Qt's text types (control characters escaped).

#include <ostream>

#include <QByteArray>
#include <QString>

// GoogleTest calls these for Qt values in its failure messages: CR and LF print as \r and \n,
// other control bytes and DEL as \x with two hex digits (0x07 gives \x07), and all other bytes
// unchanged.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            *out << "\\r";
        } else if (c == '\n') {
            *out << "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            *out << "\\x"
                 << "0123456789ABCDEF"[u >> 4] << "0123456789ABCDEF"[u & 0xF];
        } else {
            *out << c;
        }
    }
    *out << '"';
}

inline void PrintTo(const QString& text, std::ostream* out)
{
    // A QString prints as its UTF-8 bytes with the same escaping.
    PrintTo(text.toUtf8(), out);
}
