// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character classes that the tag scanner and the attribute reader share.

#include <QChar>
#include <QString>

enum TCharKind
{
    ckOther,
    ckQuote,
    ckEquals,
    ckSpace
};

/// ckSpace for TAB, LF, CR and blank; ckQuote for '"' and '\''; ckEquals for '=';
/// ckOther for everything else.
inline TCharKind GetCharKind(QChar AChar)
{
    switch (AChar.unicode()) {
    case 9:
    case 10:
    case 13:
    case 32:
        return ckSpace;
    case 34:
    case 39:
        return ckQuote;
    case 61:
        return ckEquals;
    default:
        return ckOther;
    }
}

/// Makes AText the single character AChar when AStarted is false (and sets AStarted),
/// appends AChar to AText otherwise.
void AppendChar(QChar AChar, QString& AText, bool& AStarted);
