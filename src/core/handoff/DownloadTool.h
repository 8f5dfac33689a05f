// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The download tool the user chose for ed2k links, as the client keeps it in its settings
// file (section `downloadTool`): automatic (aMule's `ed2k` command, else the desktop's
// handler for ed2k links), a remote aMule daemon reached through its external
// connections, or a command of the user's own in which `%u` stands for the link.
//
// The daemon's password is never part of the choice and never written to the settings
// file: it lives in the desktop's secret store (service kDownloadToolSecretService, key
// DaemonPasswordKey()), so a password saved for one daemon is never sent to another.

#include <optional>

#include <QString>
#include <QStringList>

namespace zorvane::handoff {

enum class DownloadToolKind
{
    Automatic,   ///< `ed2k` on PATH, else whatever the desktop opens ed2k:// links with
    AmuleDaemon, ///< an aMule daemon's external connections, driven through `amulecmd`
    OwnCommand,  ///< the user's own command; `%u` is the link
};

inline constexpr int kDefaultDaemonPort = 4712;
inline constexpr const char* kDownloadToolSecretService = "Zorvane download tool";

struct DownloadToolChoice
{
    DownloadToolKind kind = DownloadToolKind::Automatic;
    QString host = QStringLiteral("localhost");
    int port = kDefaultDaemonPort;
    QString command;

    friend bool operator==(const DownloadToolChoice&, const DownloadToolChoice&) = default;
};

/// The choice kept in ClientSettings (automatic when nothing or nothing readable is kept).
DownloadToolChoice LoadDownloadToolChoice();
/// Keeps `choice` in ClientSettings; false when the file could not be written.
bool SaveDownloadToolChoice(const DownloadToolChoice& choice);

/// The secret store's key of the daemon's password: "host:port".
QString DaemonPasswordKey(const DownloadToolChoice& choice);

/// The tool as the window names it in its messages, e.g. "aMule 守护进程 nas:4712".
QString DownloadToolName(const DownloadToolChoice& choice);

/// Why the choice cannot be used (in Chinese), or nothing when it can: a daemon needs a
/// host name or address (no blanks, not starting with "-") and a port from 1 to 65535;
/// an own command needs a program, which "%u" does not stand for.
std::optional<QString> ChoiceProblem(const DownloadToolChoice& choice);

/// The program and arguments that hand `link` to the user's own `command`: the command
/// split into words at blanks, double quotes keeping blanks inside a word (single quotes
/// are plain characters; no expansion of any kind, never run through a shell), every "%u" in an
/// argument replaced by the link, which so stays inside that one word; without any "%u" the link is
/// added as the last argument. Empty when the command names no program.
QStringList OwnCommandLine(const QString& command, const QString& link);

} // namespace zorvane::handoff
