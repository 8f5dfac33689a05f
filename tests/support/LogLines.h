// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads back what the workers wrote to the log files: failures under the tag "E1", and
// other lines (what was left out of a flood) under their own tags.

#include <QByteArray>
#include <QList>

namespace zorvane::testkit {

/// Every line of every log file of `tag` below LogFolder(), in no particular order.
QList<QByteArray> logLines(const QString& tag);

/// How many of the lines of `tag` contain `needle`.
int countLogLines(const QString& tag, const QByteArray& needle);

/// Every line of every "E1" log file below LogFolder(), in no particular order.
QList<QByteArray> errorLogLines();

/// How many of those lines contain `needle`.
int countErrorLogLines(const QByteArray& needle);

/// How many of those lines name one of the servers at `roots` ("http://host:port"): the
/// HTTP errors of a test, told apart from the lines that tests running beside it write.
int countErrorLogLinesAbout(const QList<QByteArray>& roots);

} // namespace zorvane::testkit
