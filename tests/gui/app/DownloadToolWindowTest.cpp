// SPDX-License-Identifier: GPL-3.0-or-later
// The window's hand-off to a real aMule daemon, the way a user sets it up: 下载工具设置
// from the result list's menu, the daemon's host, port and password typed into the
// dialog (the password goes to a real secret store, never to the settings file), then
// 全部发送到下载工具. The daemon's queue then holds every link with its name and size,
// and the window said how many went. A wrong password is said in Chinese, naming the
// daemon, and marks nothing as taken; a choice that cannot be used keeps the dialog open.
//
// Runs under dbus-run-session and tests/support/secret-service.sh (ctest does), on the
// test desktop; skips when aMule's daemon and tools are not installed.

#include <functional>
#include <memory>

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "core/common/ClientSettings.h"
#include "core/handoff/DownloadTool.h"
#include "gui/app/DownloadToolDialog.h"
#include "gui/app/MainForm.h"
#include "gui/platform/Application.h"
#include "support/AmuleDaemon.h"

using zorvane::handoff::DownloadToolChoice;
using zorvane::handoff::DownloadToolKind;
using zorvane::testing::AmuleDaemon;
using zorvane::testing::QueuedDownload;

namespace {

/// Replaces the text of `edit` by typing, as a user would.
void retype(QWidget* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString hashOf(const QString& name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

class DownloadToolWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_daemon.reset(); }
    void linksTypedIntoTheDialogReachTheDaemon();
    void wrongPasswordIsSaidAndNothingIsMarked();
    void unusableChoiceKeepsTheDialogOpen();

private:
    /// Opens 下载工具设置 from the menu, lets `fill` set the controls, presses 确定 (or,
    /// with `cancel`, 取消 after 确定 was refused) and waits until the dialog is gone.
    /// (Looking for the dialog from a timer also works for a dialog run with exec().)
    void useDialog(TMainForm& form, const std::function<void(DownloadToolDialog&)>& fill,
                   bool cancel = false);
    void typeDaemon(DownloadToolDialog& dialog, const QString& password);

    std::unique_ptr<AmuleDaemon> m_daemon;
};

void DownloadToolWindowTest::initTestCase()
{
    if (const QString missing = AmuleDaemon::missingPrograms(); !missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("aMule's daemon and tools: ") + missing));
    }
    QVERIFY2(!qEnvironmentVariable("ZORVANE_CLIENT_FOLDER").isEmpty(),
             "run under dbus-run-session -- tests/support/secret-service.sh (ctest does)");
    m_daemon = std::make_unique<AmuleDaemon>();
    const QString error = m_daemon->start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void DownloadToolWindowTest::useDialog(TMainForm& form,
                                       const std::function<void(DownloadToolDialog&)>& fill,
                                       bool cancel)
{
    bool filled = false;
    // The dialog runs its own loop: it is looked for from there, until it shows.
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, &form, [&] {
        auto* dialog = form.findChild<DownloadToolDialog*>();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        look.stop();
        (void)QTest::qWaitForWindowExposed(dialog);
        fill(*dialog);
        filled = true;
        QTest::mouseClick(dialog->Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (cancel) {
            QTest::mouseClick(dialog->Buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 60000)) {
            dialog->reject(); // never left open: the test goes on and fails below
        }
    });
    look.start();
    choose(openMenu(form, panelsTopDown(form).front()), "DownloadToolAction");
    // The dialog closes itself once its choice is kept, and goes.
    QTRY_VERIFY_WITH_TIMEOUT(filled && form.findChild<DownloadToolDialog*>() == nullptr, 90000);
}

void DownloadToolWindowTest::typeDaemon(DownloadToolDialog& dialog, const QString& password)
{
    QTest::mouseClick(dialog.DaemonRadio, Qt::LeftButton, {},
                      QPoint(5, dialog.DaemonRadio->height() / 2));
    QVERIFY(dialog.HostEdit->isEnabled());
    retype(dialog.HostEdit, QStringLiteral("127.0.0.1"));
    retype(dialog.PortSpin, QString::number(m_daemon->ecPort()));
    retype(dialog.PasswordEdit, password);
}

void DownloadToolWindowTest::linksTypedIntoTheDialogReachTheDaemon()
{
    const QList<ServiceResult> results{{QStringLiteral("窗口 第一集.mkv"),
                                        link(QStringLiteral("窗口 第一集.mkv"), 734003200,
                                             hashOf(QStringLiteral("窗口 第一集.mkv"))),
                                        734003200},
                                       {QStringLiteral("window big.iso"),
                                        link(QStringLiteral("window big.iso"), 5368709120,
                                             hashOf(QStringLiteral("window big.iso"))),
                                        5368709120}};
    const auto form = shownForm();
    fillService(*form, results);

    useDialog(*form, [&](DownloadToolDialog& dialog) {
        typeDaemon(dialog, m_daemon->password());
        saveScreenshot(dialog, QStringLiteral("download_tool_dialog"));
    });
    const DownloadToolChoice kept = zorvane::handoff::LoadDownloadToolChoice();
    QCOMPARE(int(kept.kind), int(DownloadToolKind::AmuleDaemon));
    QCOMPARE(kept.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(kept.port, m_daemon->ecPort());
    QFile settings(zorvane::ClientSettings::path());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(m_daemon->password().toUtf8())); // in the store only

    MessageRecorder messages(QStringLiteral("download_tool_sent"));
    choose(openMenu(*form, panelsTopDown(*form).front()), "SendAllAction");
    QVERIFY(handOffsDone(*form));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("已将 2 个下载地址发送到下载工具！")});
    for (const ServiceResult& result : results) {
        QVERIFY(looksTaken(*panelNamed(*form, result.name)));
    }

    std::vector<QueuedDownload> expected;
    for (const ServiceResult& result : results) {
        expected.push_back({hashOf(result.name), result.name, result.size});
    }
    std::vector<QueuedDownload> queued;
    QString error;
    (void)QTest::qWaitFor(
        [&] {
            queued.clear();
            for (const QueuedDownload& download : m_daemon->queue(&error)) {
                if (download.name.startsWith(QStringLiteral("窗口")) ||
                    download.name.startsWith(QStringLiteral("window"))) {
                    queued.push_back(download);
                }
            }
            return queued.size() == expected.size(); // a failed listing is asked again
        },
        60000);
    QVERIFY2(queued.size() == expected.size(), qPrintable(error));
    for (const QueuedDownload& download : expected) {
        QVERIFY2(std::find(queued.begin(), queued.end(), download) != queued.end(),
                 qPrintable(download.name));
    }
}

void DownloadToolWindowTest::wrongPasswordIsSaidAndNothingIsMarked()
{
    const QString name = QStringLiteral("never sent.avi");
    const auto form = shownForm();
    fillService(*form, {{name, link(name, 100, hashOf(name)), 100}});
    useDialog(*form,
              [&](DownloadToolDialog& dialog) { typeDaemon(dialog, QStringLiteral("wrong")); });

    MessageRecorder messages(QStringLiteral("download_tool_wrong_password"));
    choose(openMenu(*form, panelsTopDown(*form).front()), "SendAllAction");
    QVERIFY(handOffsDone(*form));
    QCOMPARE(
        messages.texts(),
        QStringList{
            QStringLiteral(u"aMule 守护进程 127.0.0.1:%1拒绝了密码，请在“下载工具设置”中检查密码。")
                .arg(m_daemon->ecPort())});
    QVERIFY(!looksTaken(*panelNamed(*form, name)));
}

void DownloadToolWindowTest::unusableChoiceKeepsTheDialogOpen()
{
    const auto form = shownForm();
    fillService(*form, {{QStringLiteral("x.avi"),
                         link(QStringLiteral("x.avi"), 1, hashOf(QStringLiteral("x"))), 1}});
    const DownloadToolChoice before = zorvane::handoff::LoadDownloadToolChoice();
    MessageRecorder messages;
    bool stayedOpen = false;
    useDialog(
        *form,
        [&](DownloadToolDialog& dialog) {
            QTest::mouseClick(dialog.CommandRadio, Qt::LeftButton, {},
                              QPoint(5, dialog.CommandRadio->height() / 2));
            retype(dialog.CommandEdit, QStringLiteral("%u --add"));
            QTimer::singleShot(0, &dialog, [&] { stayedOpen = dialog.isVisible(); });
        },
        true);
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral(u"%u 只能出现在命令的参数中，不能代替程序本身。")});
    QVERIFY(stayedOpen);
    QCOMPARE(zorvane::handoff::LoadDownloadToolChoice(), before); // nothing kept
}

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    DownloadToolWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DownloadToolWindowTest.moc"
