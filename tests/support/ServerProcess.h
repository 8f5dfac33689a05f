// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way the tests start the real zorvane-server program: as a child process serving
// a database of the test's own on free loopback ports (--service-port 0 --site-port 0),
// with the test's options besides. Its standard error goes to a file of the object's own,
// so that a long test never blocks the program on a full pipe; start() waits for the line
// naming the bound addresses. The object stops the program with SIGTERM when it goes
// (killing it only when it does not end). run() runs the program's one-shot commands
// (import, ...) to their end instead.

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

/// How a one-shot command of the program ended, and what it printed.
struct CommandRun
{
    int exitCode = -1;  ///< -1 when a signal ended it or it did not end in time
    std::string output; ///< standard output
    std::string errors; ///< standard error
};

class ServerProcess
{
public:
    /// The program for `database` (a file, or a postgresql:// address) with `options`
    /// besides the ports and the database; nothing runs before start().
    explicit ServerProcess(std::string database, std::vector<std::string> options = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Runs the program through `launcher` (a program and its arguments that execs the
    /// rest of its command line, e.g. setpriv to another user); before start().
    void setLauncher(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }

    /// Starts the program and waits until it serves; false, with the reason in `error`,
    /// when it did not come up (it may have ended: its words are in log()).
    bool start(std::string& error);

    /// Sends SIGTERM and waits; the exit code, or -1 when it did not end by itself (it is
    /// killed then), a signal ended it, or it was not running.
    int stop();

    int servicePort() const { return m_servicePort; }
    int sitePort() const { return m_sitePort; }
    /// "http(s)://127.0.0.1:PORT" of the services and of the resource site, without a
    /// trailing slash.
    const std::string& serviceUrl() const { return m_serviceUrl; }
    const std::string& siteUrl() const { return m_siteUrl; }

    /// Resident memory of the program in KiB (VmRSS); 0 when it does not run.
    long residentKiB() const;
    /// Sockets the program holds open (listening ones included); 0 when it does not run.
    int openSockets() const;
    /// What the program wrote to its standard error so far (it stays after stop()).
    std::string log() const;

    /// Runs the program with `arguments` (e.g. {"--db", FILE, "import", LINKS}) to its end,
    /// `input` on its standard input (a file, not a terminal).
    static CommandRun run(const std::vector<std::string>& arguments, const std::string& input = {});

private:
    TempFolder m_folder; ///< holds the log
    std::string m_database;
    std::vector<std::string> m_options;
    std::vector<std::string> m_launcher;
    pid_t m_pid = -1;
    int m_servicePort = 0;
    int m_sitePort = 0;
    std::string m_serviceUrl;
    std::string m_siteUrl;
};
