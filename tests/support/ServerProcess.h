#pragma once

// The real zorvane-server program on a database file of the test's own: imports a link
// file, then serves on free loopback ports until the object goes, which stops it with
// SIGTERM and waits for it (killing it only if it does not end).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class ServerProcess
{
public:
    /// `program` is the server's executable, `database` the file it keeps its data in.
    ServerProcess(QString program, QString database);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Runs "import FILE" on the database and waits for it; returns its standard output,
    /// or the reason it failed in `error`.
    QString import(const QString& file, QString& error) const;

    /// Starts serving, with `options` besides the ports and the database, and reads the
    /// bound addresses from the first line of its standard error. False, with the reason
    /// in `error`, when it did not come up.
    bool start(QString& error, const QStringList& options = {});

    /// Stops the server with SIGTERM and waits for it; true when it ended by itself with
    /// exit code 0. Does nothing when it is not running.
    bool stop();

    /// "http(s)://127.0.0.1:<port>" of the services, without a trailing slash.
    QByteArray serviceUrl() const { return m_serviceUrl; }
    /// Root address of the resource site, without a trailing slash.
    QByteArray siteUrl() const { return m_siteUrl; }
    /// What the server wrote to its standard error so far.
    QString log();

private:
    QString m_program;
    QString m_database;
    QProcess m_process;
    QByteArray m_log;
    QByteArray m_serviceUrl;
    QByteArray m_siteUrl;
};
