// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads back what the workers wrote to the log files under the tag "E1".

#include <QByteArray>
#include <QList>

namespace zorvane::testkit {

/// Every line of every "E1" log file below LogFolder(), in no particular order.
QList<QByteArray> errorLogLines();

/// How many of those lines contain `needle`.
int countErrorLogLines(const QByteArray& needle);

/// How many of those lines name one of the servers at `roots` ("http://host:port"): the
/// HTTP errors of a test, told apart from the lines that tests running beside it write.
int countErrorLogLinesAbout(const QList<QByteArray>& roots);

} // namespace zorvane::testkit
