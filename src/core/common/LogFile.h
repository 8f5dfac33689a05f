// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dated log files behind WriteLog: their names, and appending one line so that
// writers in several threads or processes never lose a line.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

class LogFile
{
public:
    /// <programFolder>/Log, or $XDG_STATE_HOME/zorvane/Log (default
    /// ~/.local/state/zorvane/Log) when the program folder is not writable or lies under
    /// /usr (an installed program).
    static QString folderFor(const QString& programFolder);

    /// <folder>/YYYY-MM-DD/<tag>_YYYY-MM-DD HH-MM.log; the folder's date from `date`, the
    /// file name's from `time`.
    static QString path(const QString& folder, const QString& tag, const QDate& date,
                        const QDateTime& time);

    /// Creates the missing folders and appends oneLine(`line`) + CR LF to the file,
    /// holding a lock within the process and an exclusive lock on the file, which it
    /// waits for briefly. False when the line could not be written.
    static bool append(const QString& filePath, const QByteArray& line);

    /// `line` with every byte below 0x20 and 0x7F replaced by a blank: text from outside
    /// (a status line, a server message) can neither break a log line apart nor carry
    /// terminal escapes into it. Code page 936 text has no such bytes and stays as it is.
    static QByteArray oneLine(const QByteArray& line);
};

/// Appends ALine as one line (LogFile::oneLine) + CR LF to
/// <log folder>/YYYY-MM-DD/<ATag>_YYYY-MM-DD HH-MM.log.
/// Never raises; lines are not lost when several threads or processes log at once.
void WriteLog(const QString& ATag, const QByteArray& ALine);

/// The log folder: the program folder + "/Log", or $XDG_STATE_HOME/zorvane/Log
/// (default ~/.local/state/zorvane/Log) when the program folder is not writable.
QString LogFolder();
