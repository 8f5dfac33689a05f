#pragma once

// Text extraction by markers and the dated log file.

#include <QByteArray>
#include <QString>

/// Text after the first AStartMarker and the first AAfterMarker behind it, up to (not
/// including) AStopChar (ASCII letters compared without case), with characters of
/// code 32 or less trimmed from both ends. Empty when a marker is missing.
QString GetTextBetween(const QString& ASource, const QString& AStartMarker,
                       const QString& AAfterMarker, const QString& AStopChar);

/// Text without the characters of code 32 or less (blanks and control characters) at
/// either end.
QString Trim(QStringView text);

/// Appends ALine + CR LF to <log folder>/YYYY-MM-DD/<ATag>_YYYY-MM-DD HH-MM.log.
/// Never raises; lines are not lost when several threads or processes log at once.
void WriteLog(const QString& ATag, const QByteArray& ALine);

/// The log folder: the program folder + "/Log", or $XDG_STATE_HOME/zorvane/Log
/// (default ~/.local/state/zorvane/Log) when the program folder is not writable.
QString LogFolder();
