// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dated log files behind WriteLog: their names, appending one line so that writers in
// several threads or processes never lose a line, and removing the old ones. The lines
// hold search keywords: the files are readable by their owner only.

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

    /// Creates the missing folders (mode 0700) and appends oneLine(`line`) + CR LF to the
    /// file (created with mode 0600), holding a lock within the process and an exclusive
    /// lock on the file, which it waits for briefly. False when the line could not be
    /// written.
    static bool append(const QString& filePath, const QByteArray& line);

    /// How long a log file is kept after its last line.
    static constexpr int kKeepDays = 30;

    /// Removes the log files of `folder` last written before `cutoff`: only files named
    /// <tag>_YYYY-MM-DD HH-MM.log in day folders YYYY-MM-DD, never anything else nor
    /// what a symbolic link points to; a day folder left empty goes too. Returns the
    /// number of files removed; a file that cannot be removed stays and is not counted.
    static int removeOlderThan(const QString& folder, const QDateTime& cutoff);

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

/// Removes the files of LogFolder() last written more than LogFile::kKeepDays days ago
/// (LogFile::removeOlderThan); the client does it when it starts. Never raises.
void RemoveOldLogs();
