#pragma once

// The real zorvane-server program, started by a test on a database of its own with free
// loopback ports (or the options given), its standard error going to a file. start()
// waits for the line naming the ports; the object stops the program with SIGTERM.

#include <string>
#include <sys/types.h>
#include <vector>

class ServerChild
{
public:
    ServerChild(std::string database, std::string logFile, std::vector<std::string> options = {});
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    /// Starts the program; false, with the reason in `error`, when it did not come up
    /// (it may have ended: see exitCode()).
    bool start(std::string& error);

    /// Sends SIGTERM and waits; the exit code, or -1 when it did not end by itself.
    int stop();

    /// Waits for the program to end by itself (at most 60 s); its exit code or -1.
    int waitForExit();

    int servicePort() const { return m_servicePort; }
    int sitePort() const { return m_sitePort; }
    /// "http(s)://127.0.0.1:PORT" of the services and the site.
    const std::string& serviceUrl() const { return m_serviceUrl; }
    const std::string& siteUrl() const { return m_siteUrl; }
    pid_t pid() const { return m_pid; }

    /// Resident memory of the program in KiB (VmRSS); 0 when it does not run.
    long residentKiB() const;

    /// Sockets the program holds open (listening ones included); 0 when it does not run.
    int openSockets() const;

    /// What the program wrote to its standard error so far.
    std::string log() const;

private:
    std::string m_database;
    std::string m_logFile;
    std::vector<std::string> m_options;
    pid_t m_pid = -1;
    int m_servicePort = 0;
    int m_sitePort = 0;
    std::string m_serviceUrl;
    std::string m_siteUrl;
};
