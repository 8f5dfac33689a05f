#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

// Bounds on waiting for the program; far beyond what it needs on a loaded machine.
constexpr int kStartLimitMs = 60000;
constexpr int kStopLimitMs = 20000;

} // namespace

ServerProcess::ServerProcess(QString program, QString database)
    : m_program(std::move(program)), m_database(std::move(database))
{}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return true;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(kStopLimitMs)) {
        qWarning("zorvane-server did not stop on SIGTERM; killing it");
        m_process.kill();
        m_process.waitForFinished(kStopLimitMs);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString ServerProcess::import(const QString& file, QString& error) const
{
    QProcess importer;
    importer.start(m_program, {QStringLiteral("--db"), m_database, QStringLiteral("import"), file});
    if (!importer.waitForFinished(kStartLimitMs)) {
        importer.kill();
        importer.waitForFinished(kStopLimitMs);
        error = QStringLiteral("import did not finish: ") + importer.errorString();
        return {};
    }
    const QString output = QString::fromUtf8(importer.readAllStandardOutput());
    if (importer.exitStatus() != QProcess::NormalExit || importer.exitCode() != 0) {
        error = QStringLiteral("import failed (%1): %2")
                    .arg(importer.exitCode())
                    .arg(QString::fromUtf8(importer.readAllStandardError()));
    }
    return output;
}

bool ServerProcess::start(QString& error, const QStringList& options)
{
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setReadChannel(QProcess::StandardError);
    m_process.start(m_program, QStringList{QStringLiteral("--service-port"), QStringLiteral("0"),
                                           QStringLiteral("--site-port"), QStringLiteral("0"),
                                           QStringLiteral("--db"), m_database} +
                                   options);
    if (!m_process.waitForStarted(kStartLimitMs)) {
        error = QStringLiteral("cannot start ") + m_program + QStringLiteral(": ") +
                m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!m_log.contains('\n')) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_log += m_process.readAllStandardError();
            error = QStringLiteral("zorvane-server did not come up: ") + QString::fromUtf8(m_log);
            return false;
        }
        m_process.waitForReadyRead(100);
        m_log += m_process.readAllStandardError();
    }
    // "zorvane-server: services on http(s)://H:P, resource site on URL (port N), database F"
    static const QRegularExpression firstLine(
        QStringLiteral(R"(services on (https?://\S+), resource site on (\S+) \(port \d+\))"));
    const QString line = QString::fromUtf8(m_log.left(m_log.indexOf('\n')));
    const QRegularExpressionMatch match = firstLine.match(line);
    if (!match.hasMatch()) {
        error = QStringLiteral("unexpected first line of zorvane-server: ") + line;
        return false;
    }
    m_serviceUrl = match.captured(1).toUtf8();
    m_siteUrl = match.captured(2).toUtf8();
    return true;
}

QString ServerProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}
