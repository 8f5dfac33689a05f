// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a whole: the login window decides whether the main window comes up, and
// closing the main window while a worker still waits for the network ends the program
// at once.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"

namespace {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

Run runHelper(const QString& mode, const QByteArray& serviceUrl, const QString& searchMark = {})
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!searchMark.isEmpty()) {
        environment.insert(QStringLiteral("ZORVANE_TEST_SEARCH_MARK"), searchMark);
    }
    environment.insert(QStringLiteral("ZORVANE_SERVICE_URL"), QString::fromLatin1(serviceUrl));
    environment.insert(QStringLiteral("ZORVANE_SITE_URL"), QString::fromLatin1(serviceUrl));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(ZORVANE_PROGRAM_HELPER), {mode});
    Run run;
    // Far longer than the program may take; the services hold their replies longer still.
    run.finished = helper.waitForFinished(20000);
    if (!run.finished) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    run.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    run.output = QString::fromUtf8(helper.readAllStandardOutput());
    return run;
}

/// The maker's services: every login succeeds, searches hang until released. A search
/// that arrives creates the mark file, so the scripted user knows it reached the service.
class HangingServices
{
public:
    HangingServices() : m_mark(m_folder.filePath(QStringLiteral("search-arrived")))
    {
        m_server.Post("/Login", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"LoginState":1})", "application/json");
        });
        m_server.Post("/Tongji", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ok", "text/plain");
        });
        m_server.Post("/PellowinSearch", [this](const httplib::Request&, httplib::Response& r) {
            ++m_searches;
            QFile mark(m_mark);
            mark.open(QIODevice::WriteOnly);
            m_release.wait(std::chrono::seconds(60));
            r.set_content("[]", "application/json");
        });
        m_server.start();
    }
    ~HangingServices() { m_release.open(); }

    QByteArray url() const { return m_server.root(); }
    int searches() const { return m_searches.load(); }
    QString searchMark() const { return m_mark; }

private:
    QTemporaryDir m_folder;
    QString m_mark;
    Gate m_release;
    std::atomic<int> m_searches{0};
    ScriptedServer m_server;
};

} // namespace

class ProgramRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingLoginWindowEndsProgram()
    {
        HangingServices services;
        const Run run = runHelper(QStringLiteral("abandon"), services.url());
        QVERIFY2(run.finished, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.output.contains(QStringLiteral("main window shown")), qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("returned")));
    }

    void closingMainWindowWhileWorkerWaits()
    {
        HangingServices services;
        const Run run = runHelper(QStringLiteral("close-while-searching"), services.url(),
                                  services.searchMark());
        QVERIFY2(run.finished, qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("main window shown")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("workers running: 1")), qPrintable(run.output));
        QCOMPARE(services.searches(), 1);
        // The process ended from inside its shutdown: nothing ran after it.
        QVERIFY2(!run.output.contains(QStringLiteral("returned")), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(ProgramRunTest)
#include "ProgramRunTest.moc"
