/*
 * Starts the zorvane-server program as a child process with posix_spawn, its standard error going
 * to the log file, and learns its bound ports by polling that file for the start-up line. start()
 * comes first. m_pid is the state every method shares: -1 means there is no child to signal, wait
 * for or inspect. The failure paths, stop() and waitForExit() reset it once the child is reaped,
 * so the destructor's stop() acts only on a child still running. residentKiB() and openSockets()
 * read the child's /proc entries.
 */
#include "support/ServerChild.h"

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
// How long stop() lets SIGTERM work before it escalates to SIGKILL.
constexpr auto kStopLimit = std::chrono::seconds(30);

/// Waits for `pid` until `limit`: its exit code, -1 when a signal ended it, -2 while it
/// still runs.
int waitUntil(pid_t pid, Clock::time_point limit)
{
    while (true) {
        int status = 0;
        // WNOHANG checks without blocking so the deadline can be tested between checks; a waitpid
        // error (no such child) is reported as -2, the same as a timeout.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A normal exit gives its code (0..255); a death by signal gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || Clock::now() >= limit) {
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

ServerChild::ServerChild(std::string database, std::string logFile,
                         std::vector<std::string> options)
    : m_database(std::move(database)), m_logFile(std::move(logFile)), m_options(std::move(options))
{}

ServerChild::~ServerChild()
{
    stop();
}

bool ServerChild::start(std::string& error)
{
    std::vector<std::string> arguments = {
        ZORVANE_SERVER_PATH, "--db", m_database, "--service-port", "0", "--site-port", "0"};
    arguments.insert(arguments.end(), m_options.begin(), m_options.end());
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, so both must stay alive until posix_spawn has
    // returned, which they do as locals.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // O_TRUNC starts each run with an empty log, so the regex below cannot match a line left by an
    // earlier run.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is used as the path with no PATH search, and the child inherits this process's
    // environment.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        error = "cannot start " + arguments[0];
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
        int status = 0;
        // The child exited before it printed the line; it is reaped here, so m_pid is cleared and
        // stop() will not signal a pid that is gone.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            error = "zorvane-server ended: " + text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout m_pid stays set, so the destructor's stop() still terminates the hung child.
    error = "zorvane-server did not come up: " + log();
    return false;
}

int ServerChild::waitForExit()
{
    if (m_pid <= 0) {
        return -1;
    }
    // While the child still runs (-2), m_pid is kept so that stop() can kill it later; a death by
    // signal and a timeout are both returned as -1.
    const int code = waitUntil(m_pid, Clock::now() + kStartLimit);
    if (code != -2) {
        m_pid = -1;
    }
    return code < 0 ? -1 : code;
}

int ServerChild::stop()
{
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, SIGTERM);
    int code = waitUntil(m_pid, Clock::now() + kStopLimit);
    if (code == -2) {
        kill(m_pid, SIGKILL);
        // A blocking waitpid after SIGKILL reaps the child, so no zombie remains.
        waitpid(m_pid, nullptr, 0);
        code = -1;
    }
    m_pid = -1;
    return code;
}

long ServerChild::residentKiB() const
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

int ServerChild::openSockets() const
{
    if (m_pid <= 0) {
        return 0;
    }
    int sockets = 0;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(m_pid) + "/fd";
    // The error_code overloads keep a vanished /proc entry or an unreadable link from throwing:
    // the loop then counts nothing for it.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(entry.path(), unreadable);
        // Socket descriptors link to "socket:[inode]"; pipes, files and links that could not be
        // read do not match.
        sockets += target.string().rfind("socket:", 0) == 0 ? 1 : 0;
    }
    return sockets;
}

std::string ServerChild::log() const
{
    // The whole file is read again on each call, and start() calls this every 20 ms until the line
    // appears.
    std::ifstream file(m_logFile, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
