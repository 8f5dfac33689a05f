#pragma once

// The real zorvane-server program for tests: serves a database of the test's own on
// free loopback ports until the object goes, which stops it with SIGTERM and waits for
// it (a ServerChild that throws when it does not come up). Also runs its one-shot
// commands (import) and returns what they printed.

#include <string>
#include <vector>

#include <QTemporaryDir>

#include "support/ServerChild.h"

struct CommandRun
{
    int exitCode = -1;
    std::string output; ///< standard output
    std::string errors; ///< standard error
};

class ServerProgram
{
public:
    /// Starts the server on `database` with these options besides the ports; throws
    /// std::runtime_error when it does not come up.
    ServerProgram(const std::string& database, const std::vector<std::string>& options);
    ~ServerProgram();
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    int servicePort() const { return m_child.servicePort(); }
    int sitePort() const { return m_child.sitePort(); }

    /// Stops the server and waits for it; true when it ended by itself with exit code 0.
    bool stop();

    /// Runs the program with `arguments` to its end.
    static CommandRun run(const std::vector<std::string>& arguments);

private:
    QTemporaryDir m_logFolder;
    ServerChild m_child;
};
