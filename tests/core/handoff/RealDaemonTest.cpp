// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off to a real ed2k client: links go through the client's own hand-off front
// (DownloadHandOff, with the choice in the settings file and the daemon's password in a
// real secret store) to an aMule daemon of the test's own, and the daemon's download
// queue, listed with amulecmd, then holds each of them with its name and size. Both
// roads are taken: aMule's `ed2k` command (the automatic choice) and the daemon's
// external connections over loopback (the remote-daemon choice). A wrong password, a
// daemon that is not there and links the daemon refuses each end in a message that
// names the tool and the reason, and nothing the daemon did not take counts as sent.
//
// Runs under dbus-run-session and tests/support/secret-service.sh (ctest does); skips
// when aMule's daemon and tools are not installed (scripts/setup.sh installs them).

#include <memory>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include "core/handoff/DownloadHandOff.h"
#include "core/login/PasswordStore.h"
#include "core/platform/ThunderAgent.h"
#include "support/AmuleDaemon.h"
#include "support/ClosedPort.h"
#include "support/QtPrinters.h"

using namespace zorvane::handoff;
using zorvane::login::PasswordStore;
using zorvane::login::StoreOutcome;
using zorvane::testing::AmuleDaemon;
using zorvane::testing::QueuedDownload;

namespace zorvane::testing {
void PrintTo(const QueuedDownload& download, std::ostream* out)
{
    *out << download.hash.toStdString() << ' ' << download.name.toStdString() << ' '
         << (download.size ? std::to_string(*download.size) : std::string("?"));
}
} // namespace zorvane::testing

namespace {

constexpr int kAnswerLimitMs = 120000;
constexpr int kQueueLimitMs = 60000;

/// A link of a file that no other case of this run uses.
struct TestFile
{
    QString name;
    qint64 size;

    QString hash() const
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    }
    QString link() const
    {
        return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(name).arg(size).arg(hash());
    }
};

class RealDaemon : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "real_daemon_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        s_skip = AmuleDaemon::missingPrograms();
        if (!s_skip.isEmpty()) {
            return;
        }
        s_daemon = std::make_unique<AmuleDaemon>();
        s_startError = s_daemon->start();
    }
    static void TearDownTestSuite()
    {
        s_daemon.reset(); // the daemon stops here
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s_app.reset(); // before the static objects of Qt's D-Bus go
    }

    void SetUp() override
    {
        if (!s_skip.isEmpty()) {
            GTEST_SKIP() << "aMule's daemon and tools: " << s_skip.toStdString();
        }
        ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
        ASSERT_FALSE(qEnvironmentVariable("ZORVANE_CLIENT_FOLDER").isEmpty())
            << "run under dbus-run-session -- tests/support/secret-service.sh (ctest does)";
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static DownloadToolChoice daemonChoice(int port)
    {
        DownloadToolChoice choice;
        choice.kind = DownloadToolKind::AmuleDaemon;
        choice.host = QStringLiteral("127.0.0.1");
        choice.port = port;
        return choice;
    }

    static void keepPassword(const DownloadToolChoice& choice, const QString& password)
    {
        PasswordStore store(nullptr, QString::fromLatin1(kDownloadToolSecretService));
        QSignalSpy written(&store, &PasswordStore::writeFinished);
        store.write(DaemonPasswordKey(choice), password);
        ASSERT_TRUE(written.wait(kAnswerLimitMs));
        ASSERT_EQ(written.front().at(1).value<StoreOutcome>(), StoreOutcome::Done)
            << written.front().at(2).toString().toStdString();
    }

    /// Hands `links` over the way the window does: the choice from the settings file,
    /// the answer through the event loop.
    static HandOffOutcome handOff(const DownloadToolChoice& choice, const QStringList& links)
    {
        EXPECT_TRUE(SaveDownloadToolChoice(choice));
        DownloadHandOff handOff;
        QSignalSpy finished(&handOff, &DownloadHandOff::finished);
        const int request = handOff.start(links);
        if (!finished.wait(kAnswerLimitMs)) {
            ADD_FAILURE() << "no answer from the hand-off";
            return {};
        }
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.front().at(0).toInt(), request);
        EXPECT_EQ(handOff.running(), 0);
        return finished.front().at(1).value<HandOffOutcome>();
    }

    /// Waits (bounded) until the queue holds every file of `files`, then returns what it
    /// holds of them. A listing that fails (the daemon drops a connection now and then)
    /// is asked again; the last failure is reported when the files never all show.
    static std::vector<QueuedDownload> waitForQueue(const std::vector<TestFile>& files)
    {
        const QDeadlineTimer deadline(kQueueLimitMs);
        std::vector<QueuedDownload> found;
        QString lastError;
        for (;;) {
            QString error;
            const std::vector<QueuedDownload> queue = s_daemon->queue(&error);
            if (!error.isEmpty()) {
                lastError = error;
            }
            found.clear();
            for (const TestFile& file : files) {
                for (const QueuedDownload& download : queue) {
                    if (download.hash == file.hash() && download.size) {
                        found.push_back(download);
                    }
                }
            }
            if (found.size() == files.size()) {
                return found;
            }
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "not all queued; last listing failure: "
                              << lastError.toStdString();
                return found;
            }
            QThread::msleep(250);
        }
    }

    static std::vector<QueuedDownload> expected(const std::vector<TestFile>& files)
    {
        std::vector<QueuedDownload> queued;
        for (const TestFile& file : files) {
            queued.push_back({file.hash(), file.name, file.size});
        }
        return queued;
    }

    static QStringList linksOf(const std::vector<TestFile>& files)
    {
        QStringList links;
        for (const TestFile& file : files) {
            links << file.link();
        }
        return links;
    }

    static inline std::unique_ptr<QCoreApplication> s_app;
    static inline std::unique_ptr<AmuleDaemon> s_daemon;
    static inline QString s_skip;
    static inline QString s_startError;
};

TEST_F(RealDaemon, LinksReachTheQueueThroughEachTool)
{
    struct Case
    {
        const char* tool;
        std::vector<TestFile> files;
    };
    const std::vector<Case> cases{
        {"ed2k",
         {{QStringLiteral("电影 第一集 ed2k.mkv"), 734003200},
          {QStringLiteral("big file over 4 GiB (ed2k).iso"), 5368709120},
          {QStringLiteral("a;b $(x) 'q' ed2k.avi"), 1}}},
        {"remote daemon",
         {{QStringLiteral("电影 第一集 remote.mkv"), 734003200},
          {QStringLiteral("big file over 4 GiB (remote).iso"), 5368709120},
          {QStringLiteral("a;b $(x) 'q' remote.avi"), 1}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.tool);
        const QStringList links = linksOf(each.files);
        HandOffOutcome outcome;
        if (QLatin1String(each.tool) == QLatin1String("ed2k")) {
            // aMule's `ed2k` queues the links in $HOME/.aMule, where this daemon reads them.
            const QByteArray home = qgetenv("HOME");
            qputenv("HOME", s_daemon->home().toUtf8());
            ASSERT_TRUE(zorvane::platform::RegisterThunderAgent()); // the real agent
            outcome = handOff(DownloadToolChoice{}, links);
            qputenv("HOME", home);
        } else {
            const DownloadToolChoice choice = daemonChoice(s_daemon->ecPort());
            keepPassword(choice, s_daemon->password());
            outcome = handOff(choice, links);
        }
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.accepted, links);
        EXPECT_EQ(waitForQueue(each.files), expected(each.files)) << s_daemon->log().toStdString();
    }
}

TEST_F(RealDaemon, FailuresNameTheToolAndTheReason)
{
    const TestFile good{QStringLiteral("taken despite a refused neighbour.avi"), 4096};
    const QString tool = QStringLiteral("aMule 守护进程 127.0.0.1:%1").arg(s_daemon->ecPort());
    struct Case
    {
        const char* what;
        int port;         ///< 0: the daemon's
        QString password; ///< kept in the secret store; null: none kept
        QStringList links;
        QStringList accepted;
        QStringList errorHolds; ///< texts the message must hold
    };
    const int closed = zorvane::testing::closedLoopbackPort();
    const int unknown = zorvane::testing::closedLoopbackPort(); // no password kept for it
    const QString bad = QStringLiteral("ed2k://|file|no size and hash|/");
    const std::vector<Case> cases{
        {"wrong password",
         0,
         QStringLiteral("not the password"),
         {good.link()},
         {},
         {tool, QStringLiteral(u"拒绝了密码")}},
        {"no daemon on the port",
         closed,
         QStringLiteral("whatever"),
         {good.link()},
         {},
         {QStringLiteral(u"无法连接aMule 守护进程 127.0.0.1:%1").arg(closed)}},
        {"no password kept",
         unknown,
         QString(),
         {good.link()},
         {},
         {QStringLiteral(u"没有保存aMule 守护进程 127.0.0.1:%1的密码").arg(unknown)}},
        {"refused link beside a taken one",
         0,
         s_daemon->password(),
         {bad, good.link()},
         {good.link()},
         {tool, QStringLiteral(u"拒绝了 1 个链接"), bad}},
        {"not an ed2k link",
         0,
         s_daemon->password(),
         {QStringLiteral("http://example.com/x.avi")},
         {},
         {QStringLiteral(u"这不是电驴链接：http://example.com/x.avi")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const DownloadToolChoice choice =
            daemonChoice(each.port == 0 ? s_daemon->ecPort() : each.port);
        if (!each.password.isNull()) {
            keepPassword(choice, each.password);
        }
        const HandOffOutcome outcome = handOff(choice, each.links);
        EXPECT_EQ(outcome.accepted, each.accepted);
        for (const QString& text : each.errorHolds) {
            EXPECT_TRUE(outcome.error.contains(text))
                << outcome.error.toStdString() << " lacks " << text.toStdString();
        }
    }
    // The link taken beside the refused one is really there.
    EXPECT_EQ(waitForQueue({good}), expected({good}));
}

// zorvane-cli reads the same settings and secret store as the window.
TEST_F(RealDaemon, CliSendsThroughTheSameChoice)
{
    const std::vector<TestFile> files{{QStringLiteral("命令行 第一集.mkv"), 1048576},
                                      {QStringLiteral("cli second.avi"), 5368709121}};
    const DownloadToolChoice choice = daemonChoice(s_daemon->ecPort());
    ASSERT_TRUE(SaveDownloadToolChoice(choice));
    struct Case
    {
        const char* what;
        QString password;
        int exitCode;
        QString out;
        QString errHolds;
    };
    const QStringList links = linksOf(files);
    const std::vector<Case> cases{
        {"wrong password", QStringLiteral("not it"), 4, QString(),
         QStringLiteral(u"aMule 守护进程 127.0.0.1:%1拒绝了密码").arg(s_daemon->ecPort())},
        {"right password", s_daemon->password(), 0, links.join(QLatin1Char('\n')) + '\n',
         QString()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        keepPassword(choice, each.password);
        QProcess cli;
        cli.start(QStringLiteral(ZORVANE_CLI_PATH), QStringList{QStringLiteral("send")} + links);
        ASSERT_TRUE(cli.waitForFinished(kAnswerLimitMs));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), each.exitCode) << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()), each.out);
        if (each.errHolds.isEmpty()) {
            EXPECT_EQ(err, QString());
        } else {
            EXPECT_TRUE(err.contains(each.errHolds)) << err.toStdString();
        }
    }
    EXPECT_EQ(waitForQueue(files), expected(files));
}

} // namespace
