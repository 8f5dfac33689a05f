// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ServerProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond what the program needs on a loaded machine; only a hang reaches them.
constexpr auto kStartLimit = std::chrono::seconds(60);
// How long stop() lets SIGTERM work before kill9().
constexpr auto kStopLimit = std::chrono::seconds(30);

/// Starts zorvane-server with `arguments`, its input read from `inputFile` and its output
/// and errors written to the files named; its process id, or -1 when it could not be
/// started.
pid_t spawnServer(std::vector<std::string> arguments, const std::string& outputFile,
                  const std::string& errorFile, const std::string& inputFile = "/dev/null",
                  const std::vector<std::string>& launcher = {})
{
    arguments.insert(arguments.begin(), ZORVANE_SERVER_PATH);
    // The server path goes in front first, then the launcher in front of it: launcher {"setpriv",
    // "--reuid=x"} with {"--db", "f"} gives setpriv --reuid=x <server> --db f. posix_spawn does no
    // PATH search, so the first word must be a path.
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The three files are opened in the child, so the test never holds a pipe the program could
    // block on; output and errors start truncated.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than -1, so any nonzero result maps to -1 here.
    return spawned == 0 ? pid : -1;
}

/// Waits for `pid` until `limit`: its exit code, -1 when a signal ended it, -2 while it
/// still runs.
int waitUntil(pid_t pid, Clock::time_point limit)
{
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A normal exit gives its code; a death by signal gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // A waitpid error (no such child) is reported as -2, the same as a timeout.
        if (done < 0 || Clock::now() >= limit) {
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// Ends `pid` for good and reaps it.
void kill9(pid_t pid)
{
    // SIGKILL cannot be caught, and the blocking waitpid then reaps the child, so no zombie
    // remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

ServerProcess::ServerProcess(std::string database, std::vector<std::string> options)
    : m_database(std::move(database)), m_options(std::move(options))
{}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(std::string& error)
{
    std::vector<std::string> arguments = {"--db", m_database,    "--service-port",
                                          "0",    "--site-port", "0"};
    arguments.insert(arguments.end(), m_options.begin(), m_options.end());
    // The log lives in m_folder, which lasts as long as the object, so log() still works after
    // stop().
    m_pid =
        spawnServer(arguments, "/dev/null", m_folder.file("server.log"), "/dev/null", m_launcher);
    if (m_pid <= 0) {
        error = std::string("cannot start ") + ZORVANE_SERVER_PATH;
        return false;
    }
    // "zorvane-server: services on http://H:P, resource site on URL (port N), database F"
    static const std::regex firstLine(
        R"(services on (https?://[^,]+):(\d+), resource site on (\S+) \(port (\d+)\))");
    const auto limit = Clock::now() + kStartLimit;
    while (Clock::now() < limit) {
        const std::string text = log();
        std::smatch match;
        if (std::regex_search(text, match, firstLine)) {
            m_servicePort = std::stoi(match[2].str());
            m_serviceUrl = match[1].str() + ":" + match[2].str();
            m_siteUrl = match[3].str();
            m_sitePort = std::stoi(match[4].str());
            return true;
        }
        // A deadline of now makes a single non-blocking check: -2 means the child still runs, and
        // anything else means it ended and has already been reaped.
        if (waitUntil(m_pid, Clock::now()) != -2) {
            m_pid = -1;
            error = "zorvane-server ended: " + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // m_pid stays set on timeout, so the destructor's stop() still ends the hung child.
    error = "zorvane-server did not come up: " + log();
    return false;
}

int ServerProcess::stop()
{
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, SIGTERM);
    // Example: a program that exits with 0 on SIGTERM within 30 s returns 0; one that ignores
    // SIGTERM is killed and returns -1.
    int code = waitUntil(m_pid, Clock::now() + kStopLimit);
    if (code == -2) {
        kill9(m_pid);
        code = -1;
    }
    m_pid = -1;
    return code;
}

long ServerProcess::residentKiB() const
{
    if (m_pid <= 0) {
        return 0;
    }
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

int ServerProcess::openSockets() const
{
    if (m_pid <= 0) {
        return 0;
    }
    int sockets = 0;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(m_pid) + "/fd";
    // The error_code overloads make a vanished /proc entry or an unreadable link count as nothing
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(entry.path(), unreadable);
        sockets += target.string().rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return sockets;
}

std::string ServerProcess::log() const
{
    return readFile(m_folder.file("server.log"));
}

CommandRun ServerProcess::run(const std::vector<std::string>& arguments, const std::string& input)
{
    const TempFolder folder;
    const std::string output = folder.file("output");
    const std::string errors = folder.file("errors");
    const std::string inputFile = folder.file("input");
    // The temporary stream is closed at the end of this statement, so the input is complete on
    // disk before the child opens it, and the child reads end of file after it.
    std::ofstream(inputFile, std::ios::binary) << input;
    CommandRun result;
    // No launcher and no --db are added here: the program gets exactly `arguments`.
    const pid_t pid = spawnServer(arguments, output, errors, inputFile);
    if (pid <= 0) {
        result.errors = std::string("cannot start ") + ZORVANE_SERVER_PATH;
        return result;
    }
    result.exitCode = waitUntil(pid, Clock::now() + kStartLimit);
    // A command still running after kStartLimit is killed and reported as -1, like a death by
    // signal.
    if (result.exitCode == -2) {
        kill9(pid);
        result.exitCode = -1;
    }
    // Both files are read only after the child has been reaped, so everything it wrote is in them.
    result.output = readFile(output);
    result.errors = readFile(errors);
    return result;
}
