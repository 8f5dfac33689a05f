/*
 * Runs zorvane-server as a child process for tests and finds out the ports it bound. The
 * constructor starts the server on OS-chosen ports with a given database and extra options. It
 * then polls the server's stderr log until a line names the service and site ports, or else stops
 * the server and throws. stop() ends the server with a terminate and falls back to a kill, and the
 * destructor calls it. run() is separate from any server: it runs one command of the program to
 * completion and collects its exit code and output.
 */
#include "ServerProgram.h"

#include <stdexcept>

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Bounds on waiting for the program; far beyond what it needs on a loaded machine.
constexpr int kStartLimitMs = 60000;
// Used twice in one stop(), once after terminate and once after kill, so stopping can take up to
// twice this long.
constexpr int kStopLimitMs = 20000;

// QProcess::start takes a QStringList, so each argument is converted from UTF-8.
QStringList toArguments(const std::vector<std::string>& arguments)
{
    QStringList out;
    for (const std::string& argument : arguments) {
        out << QString::fromStdString(argument);
    }
    return out;
}

} // namespace

ServerProgram::ServerProgram(const std::string& database, const std::vector<std::string>& options)
{
    // Port 0 lets the OS pick free ports, so servers started side by side never collide; the real
    // ports are read back from the log.
    std::vector<std::string> arguments = {"--service-port", "0",     "--site-port", "0",
                                          "--db",           database};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The log goes to a file, so that a long test never blocks the server on a full pipe.
    const QString logFile = QString::fromStdString(database + ".log");
    // Only stderr is kept, so the port line must appear there.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(logFile);
    m_process.start(QStringLiteral(ZORVANE_SERVER_PATH), toArguments(arguments));
    if (!m_process.waitForStarted(kStartLimitMs)) {
        throw std::runtime_error("cannot start zorvane-server");
    }
    // "zorvane-server: services on http://H:P, resource site on URL (port N), database F"
    static const QRegularExpression ports(
        QStringLiteral(R"(services on https?://\S+:(\d+), resource site on \S+ \(port (\d+)\))"));
    // The deadline starts after waitForStarted returns, so the whole startup may take up to twice
    // kStartLimitMs.
    const QDeadlineTimer deadline(kStartLimitMs);
    while (true) {
        // The server keeps appending to the file, so each pass reopens it and reads it again from
        // the start. A file that does not exist yet reads as empty.
        QFile file(logFile);
        const QString log =
            file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        const QRegularExpressionMatch match = ports.match(log);
        if (match.hasMatch()) {
            m_servicePort = match.captured(1).toInt();
            m_sitePort = match.captured(2).toInt();
            return;
        }
        // This is checked after the match, so ports logged just before an exit still count. A
        // throwing constructor never runs the destructor, so stop() is called here first.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            stop();
            throw std::runtime_error("zorvane-server did not come up: " + log.toStdString());
        }
        // Acts as a 50 ms pause that returns early if the process exits; the next pass then sees
        // NotRunning.
        m_process.waitForFinished(50);
    }
}

ServerProgram::~ServerProgram()
{
    stop();
}

// Returns true at once when nothing runs, so a second call, such as the destructor after an
// explicit stop, does nothing.
bool ServerProgram::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return true;
    }
    m_process.terminate();
    // A server that ignores terminate within the limit is killed, and false is returned even
    // though it has now ended.
    if (!m_process.waitForFinished(kStopLimitMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopLimitMs);
        return false;
    }
    // True only for a normal exit with code 0; a crash or a nonzero code gives false.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

// Adds no --db or port arguments and gives no standard input; the caller's arguments go to the
// program unchanged.
CommandRun ServerProgram::run(const std::vector<std::string>& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZORVANE_SERVER_PATH), toArguments(arguments));
    CommandRun result;
    // kStartLimitMs here limits the whole run. On a timeout the process is killed and the
    // CommandRun is returned with whatever defaults it was built with.
    if (!process.waitForFinished(kStartLimitMs)) {
        process.kill();
        process.waitForFinished(kStopLimitMs);
        return result;
    }
    // A crash has no meaningful exit code, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput().toStdString();
    result.errors = process.readAllStandardError().toStdString();
    return result;
}
