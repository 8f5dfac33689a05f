// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real aMule daemon (`amuled`, Debian's amule-daemon) for one test: its own home and
// configuration folder in a temporary folder, external connections on a free loopback
// port with a password, no connection to the ed2k network or Kad, no web server. The
// download queue is read back with `amulecmd` (amule-utils) and with the .part.met files
// the daemon writes for every queued download (they hold the size, which `amulecmd`'s
// listing does not show).
//
// start() waits a bounded time for the daemon's external connections; the daemon is
// stopped when the object goes (terminated, then killed), and it dies with the test
// process should that end without unwinding.

#include <memory>
#include <optional>
#include <vector>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zorvane::testing {

/// One download in the daemon's queue.
struct QueuedDownload
{
    QString hash; ///< 32 hexadecimal digits, upper case
    QString name;
    std::optional<qint64> size; ///< from the .part.met file; unset when unreadable

    friend bool operator==(const QueuedDownload&, const QueuedDownload&) = default;
};

class AmuleDaemon
{
public:
    /// Why the daemon cannot run here (a program missing, with the package that has it),
    /// or an empty text when amuled, amulecmd and ed2k are all installed.
    static QString missingPrograms();

    explicit AmuleDaemon(QString password = QStringLiteral("test password #1"));
    ~AmuleDaemon();
    AmuleDaemon(const AmuleDaemon&) = delete;
    AmuleDaemon& operator=(const AmuleDaemon&) = delete;

    /// Starts the daemon and waits (at most a minute) until its external connections
    /// answer; on failure returns why, with the end of the daemon's log.
    QString start();

    QString password() const { return m_password; }
    int ecPort() const { return m_ecPort; }
    /// The home folder whose .aMule folder is the daemon's configuration: `ed2k` run
    /// with this HOME queues links for this daemon.
    QString home() const { return m_folder.path(); }

    /// The download queue as `amulecmd` lists it, with each file's size from the daemon's
    /// .part.met. Empty with `error` set when amulecmd failed.
    std::vector<QueuedDownload> queue(QString* error) const;

    /// What the daemon wrote to its log so far.
    QString log() const;

private:
    QString configFolder() const;

    QTemporaryDir m_folder;
    QString m_password;
    int m_ecPort = 0;
    std::unique_ptr<QProcess> m_daemon;
};

/// Reads the file name and size from an aMule .part.met file; unset when unreadable.
std::optional<std::pair<QString, qint64>> ReadPartMet(const QByteArray& bytes);

} // namespace zorvane::testing
