// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/TCharKind.h"

void AppendChar(QChar AChar, QString& AText, bool& AStarted)
{
    // The old text is emptied in place before the first character of a new one.
    if (!AStarted) {
        AText.resize(0);
        AStarted = true;
    }
    AText.append(AChar);
}
