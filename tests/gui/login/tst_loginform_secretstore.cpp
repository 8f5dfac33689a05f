// SPDX-License-Identifier: GPL-3.0-or-later
// The login window's "记住密码" against a real desktop secret store: a Secret Service
// (gnome-keyring-daemon, unlocked for the run) on a D-Bus session of the test's own, made
// by tests/support/secret-service.sh, and a login service on loopback. The box is usable
// once the store answers; a successful login keeps the password there (never in a file)
// and the next window fills it in; unchecked, or for another user, it is forgotten.

#include <chrono>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include "LoginService.h"
#include "core/common/ClientSettings.h"
#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/login/PasswordStore.h"
#include "core/login/RememberedLogin.h"
#include "core/platform/Thread.h"
#include "gui/login/LoginForm.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"
#include "support/ScriptedServer.h"
#include "support/gui/MessageRecorder.h"
#include "support/gui/Screenshots.h"

using zorvane::login::PasswordStore;
using zorvane::login::RememberedLogin;
using zorvane::login::StoreOutcome;
using zorvane::testing::MessageRecorder;

namespace {

const std::string kAccepted = R"({"LoginState":1})";
const std::string kRefused = R"({"LoginState":0})";

/// What the store holds for `name`: the password, "<not found>" or "<failed: reason>".
/// Read through a store of its own, bounded.
QString stored(const QString& name)
{
    PasswordStore store;
    QSignalSpy read(&store, &PasswordStore::readFinished);
    store.read(name);
    if (read.isEmpty() && !read.wait(30000)) {
        return QStringLiteral("<no answer>");
    }
    switch (read.front().at(1).value<StoreOutcome>()) {
    case StoreOutcome::Done:
        return read.front().at(2).toString();
    case StoreOutcome::NotFound:
        return QStringLiteral("<not found>");
    case StoreOutcome::Failed:
        break;
    }
    return QStringLiteral("<failed: %1>").arg(read.front().at(3).toString());
}

/// Puts `password` in the store for `name`, as an earlier login did.
bool storeEarlier(const QString& name, const QString& password)
{
    PasswordStore store;
    QSignalSpy written(&store, &PasswordStore::writeFinished);
    store.write(name, password);
    return (!written.isEmpty() || written.wait(30000)) &&
           written.front().at(1).value<StoreOutcome>() == StoreOutcome::Done;
}

/// A password no earlier run used: found anywhere, this run put it there.
QString freshPassword()
{
    return QStringLiteral("S3cr3t-") +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

/// The files below `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            holding << file.fileName();
        }
    }
    return holding;
}

/// Shows `form` and waits until the store has answered its probe.
bool shownWithStoreAnswered(TLoginForm& form)
{
    form.show();
    return QTest::qWaitForWindowExposed(&form) &&
           QTest::qWaitFor([&] { return form.Login_RememberPassword_Check->toolTip().isEmpty(); },
                           30000);
}

/// Clicks the box on its square, as a user does (the box is wider than its text, and a
/// click right of the text does nothing).
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

/// Fills in `name` and `password` and sets the box to `remember`; false when the box
/// would not take it.
bool fillIn(TLoginForm& form, const QString& name, const QString& password, bool remember)
{
    form.Login_UserName_Edit->setText(name);
    form.Login_Password_Edit->clear();
    QTest::keyClicks(form.Login_Password_Edit, password);
    if (form.Login_RememberPassword_Check->isChecked() != remember) {
        clickBox(form.Login_RememberPassword_Check);
    }
    return form.Login_RememberPassword_Check->isChecked() == remember;
}

/// Presses the login button; true once the window has closed after a success.
bool logIn(TLoginForm& form)
{
    QTest::mouseClick(form.Login_Button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return !form.isVisible(); }, 30000) && form.LoginSuccess();
}

} // namespace

class TestLoginFormSecretStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!clientFolder().isEmpty(),
                 "run under dbus-run-session -- tests/support/secret-service.sh (ctest does)");
    }

    /// Each test remembers into a settings folder of its own (within the client's
    /// folders), and starts with nothing remembered.
    void init()
    {
        m_config.emplace(clientFolder() + QStringLiteral("/config-XXXXXX"));
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    void cleanup()
    {
        QVERIFY(zorvane::platform::Thread::waitForAll(std::chrono::seconds(30)));
        m_config.reset();
    }

    /// With a store that answers, the box is enabled without a word of warning, checked
    /// as the last successful login left it.
    void rememberBoxFollowsTheLastChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("choice");
        QTest::newRow("nothing remembered") << QString() << false;
        QTest::newRow("name, password not kept") << QStringLiteral("alice") << false;
        QTest::newRow("name, password kept") << QStringLiteral("alice") << true;
    }

    void rememberBoxFollowsTheLastChoice()
    {
        QFETCH(QString, name);
        QFETCH(bool, choice);
        if (!name.isEmpty()) {
            QVERIFY((RememberedLogin{name, choice}).save());
        }
        TLoginForm form(nullptr);
        auto* box = form.Login_RememberPassword_Check;
        QVERIFY(!box->isEnabled()); // until the store has answered
        QVERIFY(shownWithStoreAnswered(form));
        QVERIFY(box->isEnabled());
        QCOMPARE(box->isChecked(), choice);
        if (QTest::currentDataTag() == QByteArray("name, password kept")) {
            QVERIFY(!zorvane::testing::saveScreenshot(form, QStringLiteral("login_window_store"))
                         .isEmpty());
        }
    }

    /// Kept after a successful login, filled in by the next window, forgotten once a
    /// login is made with the box unchecked; never in a file.
    void passwordKeptFilledInAndForgotten()
    {
        const LoginService service(kAccepted);
        const MessageRecorder boxes;
        const QString name = QStringLiteral("论坛用户甲");
        const QString password = freshPassword();
        {
            TLoginForm form(nullptr);
            QVERIFY(shownWithStoreAnswered(form));
            QVERIFY(fillIn(form, name, password, true));
            QVERIFY(logIn(form));
        }
        // Written as the window closed; it reaches the store all the same.
        QTRY_COMPARE_WITH_TIMEOUT(stored(name), password, 30000);
        QVERIFY(RememberedLogin::load().rememberPassword);
        {
            TLoginForm next(nullptr);
            QVERIFY(shownWithStoreAnswered(next));
            QCOMPARE(next.Login_UserName_Edit->text(), name);
            QVERIFY(next.Login_RememberPassword_Check->isChecked());
            QTRY_COMPARE_WITH_TIMEOUT(next.Login_Password_Edit->text(), password, 30000);
            QVERIFY(!zorvane::testing::saveScreenshot(
                         next, QStringLiteral("login_window_password_filled_in"))
                         .isEmpty());
            clickBox(next.Login_RememberPassword_Check);
            QVERIFY(!next.Login_RememberPassword_Check->isChecked());
            QVERIFY(logIn(next));
        }
        QTRY_COMPARE_WITH_TIMEOUT(stored(name), QStringLiteral("<not found>"), 30000);
        QVERIFY(!RememberedLogin::load().rememberPassword);
        {
            TLoginForm last(nullptr);
            QVERIFY(shownWithStoreAnswered(last));
            QCOMPARE(last.Login_UserName_Edit->text(), name);
            QVERIFY(!last.Login_RememberPassword_Check->isChecked());
            QVERIFY(last.Login_Password_Edit->text().isEmpty());
        }
        QVERIFY(boxes.seen().empty());
        for (const QString& folder : {clientFolder(), LogFolder()}) {
            const QStringList holding = filesHolding(folder, password.toUtf8());
            QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
        }
    }

    /// A refused login keeps nothing, whatever the box says.
    void refusedLoginKeepsNoPassword()
    {
        const LoginService service(kRefused);
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        QVERIFY(shownWithStoreAnswered(form));
        QVERIFY(fillIn(form, QStringLiteral("mallory"), freshPassword(), true));
        QTest::mouseClick(form.Login_Button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("登陆失败！")}, 30000);
        QCOMPARE(stored(QStringLiteral("mallory")), QStringLiteral("<not found>"));
        QVERIFY(RememberedLogin::load().name.isEmpty());
    }

    /// One login is remembered: another user's successful login forgets the password of
    /// the one before and keeps the new one.
    void anotherUserReplacesTheRememberedOne()
    {
        const LoginService service(kAccepted);
        const MessageRecorder boxes;
        QVERIFY((RememberedLogin{QStringLiteral("alice"), true}).save());
        QVERIFY(storeEarlier(QStringLiteral("alice"), freshPassword()));
        const QString bobPassword = freshPassword();
        {
            TLoginForm form(nullptr);
            QVERIFY(shownWithStoreAnswered(form));
            QVERIFY(form.Login_RememberPassword_Check->isChecked());
            QVERIFY(fillIn(form, QStringLiteral("bob"), bobPassword, true));
            QVERIFY(logIn(form));
        }
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("bob")), bobPassword, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("alice")), QStringLiteral("<not found>"),
                                  30000);
        QCOMPARE(RememberedLogin::load().name, QStringLiteral("bob"));
        QVERIFY(boxes.seen().empty());
    }

private:
    static QString clientFolder() { return qEnvironmentVariable("ZORVANE_CLIENT_FOLDER"); }

    std::optional<QTemporaryDir> m_config;
};

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    TestLoginFormSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginform_secretstore.moc"
