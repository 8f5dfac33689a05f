// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers: extraction by markers and trimming.

#include <QString>

/// Text after the first AStartMarker and the first AAfterMarker behind it, up to (not
/// including) AStopChar (ASCII letters compared without case), with characters of
/// code 32 or less trimmed from both ends. Empty when a marker is missing.
QString GetTextBetween(const QString& ASource, const QString& AStartMarker,
                       const QString& AAfterMarker, const QString& AStopChar);

/// Text without the characters of code 32 or less (blanks and control characters) at
/// either end.
QString Trim(QStringView text);
