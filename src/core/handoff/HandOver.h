// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Handing ed2k links to the chosen download tool, blocking until the tool has answered:
// run it on a worker thread (DownloadHandOff does), never on the GUI thread.
//
// - Automatic: the agent registered as "ThunderAgent.Agent.1" (core/platform/ThunderAgent)
//   takes all links at once.
// - AmuleDaemon: `amulecmd` (amule-utils) adds the links one by one over the daemon's
//   external connections. It runs with a private, empty home folder of its own (no
//   remote.conf of the user's is read), the host and port as options and the password
//   on its standard input: the password never appears on a command line or in a file.
//   Its answer is read line by line: a refused password, a daemon that cannot be reached
//   and a refused link are each told apart. A connection that fails or ends without an
//   answer is tried again, three runs in all, before the daemon counts as unreachable
//   (a link added twice is still one download).
// - OwnCommand: the user's command, run without a shell once per link (OwnCommandLine),
//   must end with status 0 to count as having taken the link.
//
// Only links that start with "ed2k://" and hold no control character are handed over.
// A child that does not end in time is killed and counts as a failure.

#include <QString>
#include <QStringList>

#include "core/handoff/DownloadTool.h"

namespace zorvane::handoff {

/// What a hand-off achieved: the links the tool took, in order, and why the others were
/// not taken (empty when every link was taken).
struct HandOffOutcome
{
    QStringList accepted;
    QString error; ///< in Chinese, naming the tool and the reason
    /// The tool answered and said no (a wrong password, a link it would not take), as
    /// against a tool that could not be asked.
    bool refused = false;

    bool complete() const { return error.isEmpty(); }
};

/// Seconds a single run of `amulecmd` or of the user's command may take.
inline constexpr int kToolRunSeconds = 30;

/// Hands `links` to the tool of `choice`; `daemonPassword` is used for AmuleDaemon only.
HandOffOutcome HandOver(const DownloadToolChoice& choice, const QString& daemonPassword,
                        const QStringList& links);

/// Why `link` may not be handed to any tool (in Chinese), or an empty text when it may.
QString LinkProblem(const QString& link);

} // namespace zorvane::handoff
