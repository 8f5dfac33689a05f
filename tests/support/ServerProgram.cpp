#include "support/ServerProgram.h"

#include <stdexcept>

#include <QProcess>
#include <QStringList>

#include "server/storage/Connection.h"

namespace {

// Bounds on waiting for the program; far beyond what it needs on a loaded machine.
constexpr int kStartLimitMs = 60000;
constexpr int kStopLimitMs = 20000;

QStringList toArguments(const std::vector<std::string>& arguments)
{
    QStringList out;
    for (const std::string& argument : arguments) {
        out << QString::fromStdString(argument);
    }
    return out;
}

} // namespace

namespace {

/// Where the server's log goes: a file, so that a long test never blocks the server on
/// a full pipe; beside an SQLite database, in the temporary folder for a PostgreSQL one.
std::string logFileFor(const std::string& database, const QTemporaryDir& folder)
{
    return zorvane::server::isPostgresAddress(database)
               ? folder.filePath(QStringLiteral("server.log")).toStdString()
               : database + ".log";
}

} // namespace

ServerProgram::ServerProgram(const std::string& database, const std::vector<std::string>& options)
    : m_child(database, logFileFor(database, m_logFolder), options)
{
    std::string error;
    if (!m_child.start(error)) {
        throw std::runtime_error(error);
    }
}

ServerProgram::~ServerProgram() = default;

bool ServerProgram::stop()
{
    return m_child.stop() == 0;
}

CommandRun ServerProgram::run(const std::vector<std::string>& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZORVANE_SERVER_PATH), toArguments(arguments));
    CommandRun result;
    if (!process.waitForFinished(kStartLimitMs)) {
        process.kill();
        process.waitForFinished(kStopLimitMs);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput().toStdString();
    result.errors = process.readAllStandardError().toStdString();
    return result;
}
