// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LogLines.h"

#include <QDirIterator>
#include <QFile>

#include "core/common/LogFile.h"

namespace zorvane::testkit {

QList<QByteArray> errorLogLines()
{
    return logLines(QStringLiteral("E1"));
}

int countLogLines(const QString& tag, const QByteArray& needle)
{
    int count = 0;
    for (const QByteArray& line : logLines(tag)) {
        count += line.contains(needle) ? 1 : 0;
    }
    return count;
}

QList<QByteArray> logLines(const QString& tag)
{
    QList<QByteArray> lines;
    // The pattern matches files named after the tag and an underscore, such as E1_worker.log, in
    // LogFolder() and in every folder below it.
    QDirIterator files(LogFolder(), {tag + QStringLiteral("_*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened adds no lines and raises no error.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                // Splitting on LF and chopping one trailing CR gives the same lines for LF and
                // CRLF files; empty lines, such as the one after a final newline, are dropped.
                lines.append(line.endsWith('\r') ? line.chopped(1) : line);
            }
        }
    }
    return lines;
}

int countErrorLogLines(const QByteArray& needle)
{
    int count = 0;
    for (const QByteArray& line : errorLogLines()) {
        count += line.contains(needle) ? 1 : 0;
    }
    return count;
}

int countErrorLogLinesAbout(const QList<QByteArray>& roots)
{
    int count = 0;
    for (const QByteArray& line : errorLogLines()) {
        for (const QByteArray& root : roots) {
            if (line.contains(root.mid(root.indexOf("://") + 3))) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace zorvane::testkit
