// SPDX-License-Identifier: GPL-3.0-or-later
// The login window driven through its real widgets, against a login service on loopback.

#include <chrono>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include "LoginService.h"
#include "core/common/ClientSettings.h"
#include "core/common/MessageNumbers.h"
#include "core/common/Settings.h"
#include "core/login/RememberedLogin.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"
#include "gui/login/LoginForm.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"
#include "protocol/ParamEncoding.h"
#include "support/LogLines.h"
#include "support/ScopedVariable.h"
#include "support/ScriptedServer.h"
#include "support/gui/MessageRecorder.h"
#include "support/gui/Screenshots.h"

using zorvane::platform::Application;
using zorvane::testing::MessageRecorder;

namespace {

// Builds the exact body the window must post: the UserName field, then the Password field, each
// value passed through EncodeParam and joined by '&'. For an empty name the result begins
// "UserName=&Password=", which successClosesWindow checks as well.
QByteArray expectedBody(const QString& name, const QString& password)
{
    return (QStringLiteral("UserName=") + EncodeParam(name) + QStringLiteral("&Password=") +
            EncodeParam(password))
        .toLatin1();
}

enum class Trigger
{
    Button,
    EnterInName,
    EnterInPassword,
};

// Each case starts a check the way a user would. The two Enter cases differ in key as well as box:
// Return goes to the name box, keypad Enter to the password box, so both keys are exercised.
void trigger(TLoginForm& form, Trigger how)
{
    switch (how) {
    case Trigger::Button:
        QTest::mouseClick(form.Login_Button, Qt::LeftButton);
        break;
    case Trigger::EnterInName:
        QTest::keyClick(form.Login_UserName_Edit, Qt::Key_Return);
        break;
    case Trigger::EnterInPassword:
        QTest::keyClick(form.Login_Password_Edit, Qt::Key_Enter);
        break;
    }
}

/// Shows the form and fills its two boxes.
void showFilled(TLoginForm& form, const QString& name, const QString& password)
{
    // The form is shown and exposed before any text is set, so later mouse and key events reach a
    // mapped window.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The texts are set directly rather than typed, so no key event reaches the form before the
    // test's own trigger.
    form.Login_UserName_Edit->setText(name);
    form.Login_Password_Edit->setText(password);
}

/// Receives the addresses the window opens in the "browser".
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Routes every http address that QDesktopServices opens to this object's open slot instead of
    // a browser. The destructor removes the handler so later tests are unaffected. Only the http
    // scheme is caught.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    // Every address handed to open, in the order received.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

/// Types `text` into `widget` as key events, one character each (QTest::keyClicks takes
/// Latin-1 only; these carry Chinese as an input method hands it over).
void typeText(QWidget* widget, const QString& text)
{
    // Sends one key event per QChar, carrying the character as text with Key_unknown. For example,
    // "S3cr3t-口令" becomes nine events: seven Latin-1 characters and two Chinese ones.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

/// What the client's settings file holds, as bytes.
QByteArray settingsFile()
{
    // An absent or unreadable settings file yields an empty array, so the contains() checks on it
    // then report false instead of failing.
    QFile file(zorvane::ClientSettings::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Remembers `name` (and the choice to keep its password) as an earlier login did.
bool rememberEarlier(const QString& name, bool rememberPassword)
{
    // Returns whether the save succeeded, so callers can wrap it in QVERIFY.
    return zorvane::login::RememberedLogin{name, rememberPassword}.save();
}

} // namespace

// QTest runs the private slots in declaration order, with init before and cleanup after each one.
// closingWithoutSuccessTerminates ends the application, so it must stay the last slot.
class TestLoginForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    /// Each test remembers into a folder of its own, and starts with nothing remembered.
    void init()
    {
        // Emplacing destroys any previous directory and creates a fresh one. Pointing
        // XDG_CONFIG_HOME at it before any form is built makes RememberedLogin and settingsFile
        // use this test's folder alone.
        m_config.emplace();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    // Removes the directory and everything saved in it, so nothing remembered leaks into the next
    // test.
    void cleanup() { m_config.reset(); }

    // Each row gives a widget's objectName, its exact geometry in pixels within the form, and the
    // text it shows. The edit boxes expect empty text because init leaves nothing remembered.
    void layoutAndTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("name label")     << "Login_UserName_Label" << QRect(24, 22, 75, 21)   << "论坛用户";
        QTest::newRow("name box")       << "Login_UserName_Edit"  << QRect(117, 20, 150, 20) << "";
        QTest::newRow("password label") << "Login_Password_Label" << QRect(24, 69, 75, 21)   << "论坛密码";
        QTest::newRow("password box")   << "Login_Password_Edit"  << QRect(117, 67, 150, 21) << "";
        QTest::newRow("button")         << "Login_Button"         << QRect(24, 123, 89, 25)  << "登陆";
        QTest::newRow("register link")  << "Login_Register_Label" << QRect(184, 126, 84, 14) << "注册论坛用户";
        QTest::newRow("remember box")   << "Login_RememberPassword_Check" << QRect(117, 96, 150, 20) << "记住密码";
        // clang-format on
    }

    // The widget is looked up by objectName, so renaming one breaks its row. The cast order
    // matters: the remember box is a QCheckBox and therefore takes the QAbstractButton branch. A
    // control of any other type leaves `shown` empty.
    void layoutAndTexts()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // The form is neither given a parent nor shown, so the geometry checked is the one set at
        // construction.
        TLoginForm form(nullptr);
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), geometry);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            shown = button->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            shown = edit->text();
        }
        QCOMPARE(shown, text);
    }

    void windowSettings()
    {
        TLoginForm form(nullptr);
        QCOMPARE(form.windowTitle(), QStringLiteral("Zorvane登陆"));
        // Equal minimum and maximum sizes mean the user cannot resize the window. The flag checks
        // below confirm that no system menu, close, minimise or maximise button is requested.
        QCOMPARE(form.size(), QSize(294, 171));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(form.Login_Password_Edit->echoMode(), QLineEdit::Password);
        QCOMPARE(form.Login_UserName_Edit->echoMode(), QLineEdit::Normal);
        QVERIFY(!form.LoginSuccess());
        // The platform layer recognises the form's handle as a window even before the form is
        // shown.
        QVERIFY(zorvane::platform::IsWindow(form.handle()));

        form.Login_UserName_Edit->setText(QStringLiteral("论坛用户甲"));
        form.Login_Password_Edit->setText(QStringLiteral("secret"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!zorvane::testing::saveScreenshot(form, QStringLiteral("login_window")).isEmpty());
        form.hide();
    }

    // Rows cover which missing field is reported, and where focus then goes. A missing name is
    // reported even when a password is present; a missing password is reported only once a name is
    // given.
    void validationStopsBeforeCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Trigger>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString noName = QStringLiteral("请输入用户名！");
        const QString noPassword = QStringLiteral("请输入密码！");
        // clang-format off
        QTest::newRow("both empty, button")               << ""      << ""   << Trigger::Button          << noName     << "Login_UserName_Edit";
        QTest::newRow("both empty, Enter in name")        << ""      << ""   << Trigger::EnterInName     << noName     << "Login_UserName_Edit";
        QTest::newRow("password only, Enter in password") << ""      << "pw" << Trigger::EnterInPassword << noName     << "Login_UserName_Edit";
        QTest::newRow("name only, button")                << "alice" << ""   << Trigger::Button          << noPassword << "Login_Password_Edit";
        QTest::newRow("name only, Enter in name")         << "alice" << ""   << Trigger::EnterInName     << noPassword << "Login_Password_Edit";
        // clang-format on
    }

    void validationStopsBeforeCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(Trigger, how);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // A service is running, so a check started despite the failed validation would show up in
        // bodies() and could be accepted.
        const LoginService service(R"({"LoginState":1})");
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        showFilled(form, name, password);
        // Focus starts on the button, so the focus comparison below proves the form moved it to
        // the empty box.
        form.Login_Button->setFocus();

        trigger(form, how);

        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(form.focusWidget()->objectName(), focus);
        QVERIFY(form.Login_Button->isEnabled());
        // Zero active threads shows that no background check was started.
        QCOMPARE(zorvane::platform::Thread::activeCount(), 0);
        QVERIFY(service.bodies().isEmpty());
        QVERIFY(form.isVisible());
    }

    // Typing letters and pressing Tab must neither show a box nor start a check. Only Return or
    // Enter, or the button, do that.
    void otherKeysStartNothing()
    {
        const LoginService service(R"({"LoginState":1})");
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        form.show();
        QTest::keyClicks(form.Login_UserName_Edit, QStringLiteral("alice"));
        QTest::keyClick(form.Login_UserName_Edit, Qt::Key_Tab);
        QTest::keyClicks(form.Login_Password_Edit, QStringLiteral("pw"));
        QCOMPARE(form.Login_UserName_Edit->text(), QStringLiteral("alice"));
        QCOMPARE(form.Login_Password_Edit->text(), QStringLiteral("pw"));
        QVERIFY(boxes.seen().empty());
        QVERIFY(form.Login_Button->isEnabled());
        QCOMPARE(zorvane::platform::Thread::activeCount(), 0);
    }

    // Rows pair what is typed with what must be sent. Leading and trailing blanks, tabs and the
    // control character \x01 are stripped, while the inner blank of "p w" is kept. The reply key
    // is matched without regard to case. A name of only blanks passes the empty check yet is sent
    // empty after trimming.
    void successClosesWindow_data()
    {
        QTest::addColumn<Trigger>("how");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentPassword");
        QTest::addColumn<QByteArray>("reply");
        // clang-format off
        const QByteArray accepted(R"({"LoginState":1})");
        QTest::newRow("button")
            << Trigger::Button << "alice" << "pw" << "alice" << "pw" << accepted;
        QTest::newRow("Enter in name, blanks and controls trimmed")
            << Trigger::EnterInName << " \talice \x01" << "  p w\t" << "alice" << "p w" << accepted;
        QTest::newRow("Enter in password, reply in other case")
            << Trigger::EnterInPassword << "论坛用户甲" << "密码" << "论坛用户甲" << "密码"
            << QByteArray(R"({"loginstate":1})");
        QTest::newRow("blanks-only name sent empty")
            << Trigger::Button << "   " << "pw" << "" << "pw" << accepted;
        // clang-format on
    }

    void successClosesWindow()
    {
        QFETCH(Trigger, how);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, sentName);
        QFETCH(QString, sentPassword);
        QFETCH(QByteArray, reply);
        // The service is built before the form. Its constructor points ZORVANE_SERVICE_URL at the
        // loopback server and reloads the settings, so the form asks this server.
        const LoginService service(reply.toStdString());
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        showFilled(form, name, password);

        trigger(form, how);
        // The button is disabled at once, while the check runs in the background.
        QVERIFY(!form.Login_Button->isEnabled()); // checking

        // The reply arrives asynchronously. QTRY keeps the event loop running for up to 30 seconds
        // until the window is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
        QVERIFY(form.LoginSuccess());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(boxes.seen().empty());
        QVERIFY(!Application::Terminated());
        // Exactly one body was posted: one trigger leads to one request.
        QCOMPARE(service.bodies(), QList<QByteArray>{expectedBody(sentName, sentPassword)});
        // An empty name still sends the UserName field, with an empty value.
        if (sentName.isEmpty()) {
            QVERIFY(service.bodies().front().startsWith("UserName=&Password="));
        }

        // A late answer of an earlier attempt no longer reaches the closed window.
        zorvane::platform::SendMessage(form.handle(), Msg::LoginResult, 0, 0);
        QVERIFY(boxes.seen().empty());
    }

    // Every row is answered with HTTP 200 and counts as a failed login. These are an explicit
    // refusal, the accepting JSON followed by CR LF, and an empty body.
    void failureKeepsWindowAndTexts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("refused") << QByteArray(R"({"LoginState":0})");
        QTest::newRow("trailing line break") << QByteArray("{\"LoginState\":1}\r\n");
        QTest::newRow("empty reply") << QByteArray();
    }

    void failureKeepsWindowAndTexts()
    {
        QFETCH(QByteArray, reply);
        const LoginService service(reply.toStdString());
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        showFilled(form, QStringLiteral("alice"), QStringLiteral("wrong"));

        QTest::mouseClick(form.Login_Button, Qt::LeftButton);

        // One failure box is shown. The typed texts stay in place so the user can correct them.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("登陆失败！")}, 30000);
        QVERIFY(form.Login_Button->isEnabled());
        QCOMPARE(form.Login_UserName_Edit->text(), QStringLiteral("alice"));
        QCOMPARE(form.Login_Password_Edit->text(), QStringLiteral("wrong"));
        QVERIFY(form.isVisible());
        QVERIFY(!form.LoginSuccess());
        QVERIFY(!Application::Terminated());
    }

    // While the first check runs, the button is disabled, yet Return in the password box still
    // starts a second check. Both are refused and each shows its own box, and two bodies reach the
    // service.
    void enterWhileCheckingStartsAnotherCheck()
    {
        const LoginService service(R"({"LoginState":0})");
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        showFilled(form, QStringLiteral("alice"), QStringLiteral("wrong"));

        QTest::mouseClick(form.Login_Button, Qt::LeftButton);
        QVERIFY(!form.Login_Button->isEnabled());
        QTest::keyClick(form.Login_Password_Edit, Qt::Key_Return);

        const QString failed = QStringLiteral("登陆失败！");
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), (QStringList{failed, failed}), 30000);
        QCOMPARE(service.bodies().size(), 2);
        QVERIFY(form.Login_Button->isEnabled());
        QVERIFY(form.isVisible());
    }

    /// A service that cannot be asked is no wrong password: the user is told to check
    /// the network, not the account.
    void unreachableServiceFails_data()
    {
        QTest::addColumn<int>("status"); ///< 0: a closed port
        QTest::newRow("closed port") << 0;
        QTest::newRow("503") << 503;
        QTest::newRow("500") << 500;
    }

    void unreachableServiceFails()
    {
        QFETCH(int, status);
        // Spaces in the data tag become underscores; for example "closed port" becomes
        // "closed_port", which is appended to the recorder's name.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const MessageRecorder boxes(QStringLiteral("login_service_failed_") + tag);
        std::optional<LoginService> service;
        // `gone` is built and destroyed inside the block. Its server stops, but the service
        // address it set and loaded stays in effect, so the form asks a port that no longer
        // answers.
        if (status == 0) {
            const LoginService gone(R"({"LoginState":1})");
            // stopped at the end of this block: its port refuses connections now
        } else {
            // Here the server answers, but with a 5xx status. This must give the network message,
            // not the refused-login one.
            service.emplace(R"({"LoginState":1})", status);
        }
        TLoginForm form(nullptr);
        showFilled(form, QStringLiteral("alice"), QStringLiteral("pw"));
        QTest::mouseClick(form.Login_Button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            boxes.texts(), QStringList{QStringLiteral("无法连接登录服务，请检查网络后重试！")},
            30000);
        QVERIFY(form.Login_Button->isEnabled());
        QVERIFY(!form.LoginSuccess());
        QVERIFY(form.isVisible());
        // True once every background thread has finished within 30 seconds, so no check outlives
        // this test's service.
        QVERIFY(zorvane::platform::Thread::waitForAll(std::chrono::seconds(30)));
    }

    // No service runs here. The button is disabled by hand, as during a check, to show that an
    // unknown code neither re-enables it nor shows a box.
    void answersOtherThanLoginAreIgnored()
    {
        const MessageRecorder boxes;
        TLoginForm form(nullptr);
        form.show();
        form.Login_Button->setEnabled(false);
        // A code the login check never sends changes nothing.
        QCOMPARE(zorvane::platform::SendMessage(form.handle(), Msg::LoginResult, 7, 1),
                 zorvane::platform::SendResult::Delivered);
        QVERIFY(!form.LoginSuccess());
        QVERIFY(form.isVisible());
        QVERIFY(boxes.seen().empty());
        QVERIFY(!form.Login_Button->isEnabled());
    }

    void registerLinkOpensRegistrationPage()
    {
        // Installed before the click, so the registration address is caught instead of opening a
        // browser.
        const UrlCatcher browser;
        TLoginForm form(nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The label behaves like a link: a pointing-hand cursor and underlined text.
        QCOMPARE(form.Login_Register_Label->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(form.Login_Register_Label->font().underline());
        QTest::mouseClick(form.Login_Register_Label, Qt::LeftButton);
        QCOMPARE(browser.opened,
                 QList<QUrl>{QUrl(QString::fromUtf8(ServiceRoot()) + QStringLiteral("/register"))});
    }

    // No program on the PATH opens web addresses: the window says so, with the address to
    // copy, and logs it.
    void registerLinkThatCannotOpenIsTold()
    {
        // An empty temporary folder becomes PATH, and BROWSER and DEFAULT_BROWSER are set empty,
        // so no program is found to open the address.
        const QTemporaryDir noPrograms;
        const zorvane::testkit::ScopedVariable path("PATH", QFile::encodeName(noPrograms.path()));
        const zorvane::testkit::ScopedVariable browser("BROWSER", QByteArray());
        const zorvane::testkit::ScopedVariable defaultBrowser("DEFAULT_BROWSER", QByteArray());
        const QString page = QString::fromUtf8(ServiceRoot()) + QStringLiteral("/register");
        const QByteArray logNeedle =
            "cannot open the registration page in a browser: " + page.toUtf8();
        // Matching error lines are counted beforehand, so the check below requires exactly one new
        // line, whatever the log already held.
        const int logged = zorvane::testkit::countErrorLogLines(logNeedle);
        TLoginForm form(nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Built after the window is exposed and just before the click.
        const MessageRecorder boxes(QStringLiteral("login_register_not_opened"));
        QTest::mouseClick(form.Login_Register_Label, Qt::LeftButton);
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral(
                                 "无法打开浏览器访问注册页面，请复制下面的地址到浏览器中打开：\n") +
                             page});
        // The box's text is selectable, so the user can copy the address from it.
        QVERIFY(boxes.seen().front().selectable);
        QCOMPARE(zorvane::testkit::countErrorLogLines(logNeedle), logged + 1);
        QVERIFY(form.isVisible());
    }

    // Esc is no way out: the window stays, the program goes on, and what was typed stays.
    void escapeDoesNothing()
    {
        const LoginService service(R"({"LoginState":1})");
        const MessageRecorder boxes;
        // `owner` is declared before `form`, so `form` is destroyed first and leaves its parent's
        // children. In the opposite order, `owner` would delete a stack object.
        QWidget owner;
        TLoginForm form(&owner);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.Login_UserName_Edit, QStringLiteral("alice"));
        // Escape is sent to the name box, then the password box, then the form itself.
        QTest::keyClick(form.Login_UserName_Edit, Qt::Key_Escape);
        form.Login_Password_Edit->setFocus();
        QTest::keyClick(form.Login_Password_Edit, Qt::Key_Escape);
        QTest::keyClick(&form, Qt::Key_Escape);
        QTest::qWait(50); // let any deferred close arrive
        QVERIFY(form.isVisible());
        QVERIFY(!Application::Terminated());
        QCOMPARE(form.result(), 0);
        QCOMPARE(form.Login_UserName_Edit->text(), QStringLiteral("alice"));
        QVERIFY(boxes.seen().empty());
        // None of the Escape presses started a login check.
        QCOMPARE(zorvane::platform::Thread::activeCount(), 0);
        QVERIFY(!zorvane::testing::saveScreenshot(form, QStringLiteral("login_window_after_escape"))
                     .isEmpty());
    }

    /// The remember box sits in the window's free room, clear of every other control.
    void rememberBoxOverlapsNothing()
    {
        // Geometry is checked without showing the form, so the remember box must fit inside the
        // form's rect as built.
        TLoginForm form(nullptr);
        const QRect box = form.Login_RememberPassword_Check->geometry();
        QVERIFY(form.rect().contains(box));
        // Only direct children that are visible when the form is shown are compared. On an
        // overlap, QVERIFY2 prints the offending widget's name.
        for (const QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != form.Login_RememberPassword_Check && other->isVisibleTo(&form)) {
                QVERIFY2(!other->geometry().intersects(box), qPrintable(other->objectName()));
            }
        }
    }

    /// Without a secret store (the tests' session bus leads nowhere) the box is disabled
    /// and says why; the login works all the same and remembers the name, not the choice.
    void noSecretStoreDisablesRememberBox()
    {
        const LoginService service(R"({"LoginState":1})");
        const MessageRecorder boxes;
        // An earlier login kept alice and the choice to remember her password. The store below
        // cannot honour that choice.
        QVERIFY(rememberEarlier(QStringLiteral("alice"), true));
        TLoginForm form(nullptr);
        auto* box = form.Login_RememberPassword_Check;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString prefix = QStringLiteral("无法使用系统密码库：");
        // The tooltip is set once the store probe gives up, so the wait is up to 60 seconds. A
        // reason must follow the fixed prefix.
        QTRY_VERIFY_WITH_TIMEOUT(box->toolTip().startsWith(prefix), 60000);
        QVERIFY(box->toolTip().size() > prefix.size()); // a reason follows
        QVERIFY(!box->isEnabled());
        // Unchecked, though the remembered choice was true, and no password is filled in.
        QVERIFY(!box->isChecked());
        QVERIFY(form.Login_Password_Edit->text().isEmpty());
        QVERIFY(!zorvane::testing::saveScreenshot(form, QStringLiteral("login_window_no_store"))
                     .isEmpty());
        // Clicking the disabled box leaves it unchecked.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());

        // The password is typed as key events, including its Chinese part, and Return in the
        // password box starts the login.
        typeText(form.Login_Password_Edit, QStringLiteral("S3cr3t-口令"));
        QTest::keyClick(form.Login_Password_Edit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
        QVERIFY(form.LoginSuccess());
        QVERIFY(boxes.seen().empty());
        const auto remembered = zorvane::login::RememberedLogin::load();
        QCOMPARE(remembered.name, QStringLiteral("alice"));
        QVERIFY(remembered.rememberPassword); // the choice could not be made: it stays
        // The password's ASCII part must not appear in the settings file.
        QVERIFY(!settingsFile().contains("S3cr3t"));
    }

    /// The name of a successful login fills the next window's name box, the focus then in
    /// the password box; a refused or failed login changes nothing of what is remembered.
    void nameRememberedOnlyAfterSuccess_data()
    {
        QTest::addColumn<QString>("before"); ///< the name remembered beforehand
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after");
        const QByteArray accepted(R"({"LoginState":1})");
        const QByteArray refused(R"({"LoginState":0})");
        // clang-format off
        QTest::newRow("success, nothing before") << ""    << accepted << 200 << "论坛用户甲";
        QTest::newRow("success replaces")        << "bob" << accepted << 200 << "论坛用户甲";
        QTest::newRow("refused, nothing before") << ""    << refused  << 200 << "";
        QTest::newRow("refused keeps")           << "bob" << refused  << 200 << "bob";
        QTest::newRow("service failed keeps")    << "bob" << accepted << 503 << "bob";
        // clang-format on
    }

    void nameRememberedOnlyAfterSuccess()
    {
        QFETCH(QString, before);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, after);
        // An empty `before` leaves the folder from init untouched, so nothing is remembered.
        if (!before.isEmpty()) {
            QVERIFY(rememberEarlier(before, false));
        }
        {
            // The service, recorder and form live only inside this block. The service's destructor
            // waits for every thread, so any saving is done before the remembered name is read
            // below.
            const LoginService service(reply.toStdString(), status);
            const MessageRecorder boxes;
            TLoginForm form(nullptr);
            // The form fills in the remembered name when it is constructed, before it is shown.
            QCOMPARE(form.Login_UserName_Edit->text(), before);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Typed over what was remembered, blanks around it as users type them.
            form.Login_UserName_Edit->setFocus();
            // Selecting all first makes the typed name replace the remembered one.
            form.Login_UserName_Edit->selectAll();
            // Blanks surround the name. Only the trimmed "论坛用户甲" may be remembered.
            typeText(form.Login_UserName_Edit, QStringLiteral(" 论坛用户甲 "));
            QTest::keyClick(form.Login_UserName_Edit, Qt::Key_Tab);
            typeText(form.Login_Password_Edit, QStringLiteral("S3cr3t-口令"));
            QTest::mouseClick(form.Login_Button, Qt::LeftButton);
            // Waits for either outcome: the window closes on success, or a box appears on a
            // refusal or service failure.
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible() || !boxes.seen().empty(), 30000);
        }
        QCOMPARE(zorvane::login::RememberedLogin::load().name, after);
        QVERIFY(!settingsFile().contains("S3cr3t"));
        // The Chinese part of the password is checked as UTF-8 bytes, since the file is read as
        // bytes.
        QVERIFY(!settingsFile().contains(QStringLiteral("口令").toUtf8()));

        // The next window.
        TLoginForm next(nullptr);
        QCOMPARE(next.Login_UserName_Edit->text(), after);
        QVERIFY(next.Login_Password_Edit->text().isEmpty());
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        // Focus arrives only after the window is activated, hence the retrying check.
        QTRY_VERIFY(next.focusWidget() != nullptr);
        // With a remembered name the focus goes to the password box; otherwise it goes to the name
        // box.
        QCOMPARE(next.focusWidget()->objectName(), after.isEmpty()
                                                       ? QStringLiteral("Login_UserName_Edit")
                                                       : QStringLiteral("Login_Password_Edit"));
        if (QTest::currentDataTag() == QByteArray("success replaces")) {
            QVERIFY(
                !zorvane::testing::saveScreenshot(next, QStringLiteral("login_window_remembered"))
                     .isEmpty());
        }
    }

    // Ends the application: runs last.
    void closingWithoutSuccessTerminates()
    {
        // The form is heap-allocated with `owner` as parent, and `owner` deletes it on leaving the
        // slot.
        QWidget owner;
        auto* form = new TLoginForm(&owner);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(!Application::Terminated());
        // Closing the window without a successful login ends the application, and Terminated()
        // reports this at once.
        form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(Application::Terminated());
        // Checked to return 0, the exit status left by the termination above.
        QCOMPARE(Application::exec(), 0);
    }

private:
    // Held in an optional so init can create a fresh folder for each test and cleanup can remove
    // it.
    std::optional<QTemporaryDir> m_config;
};

// Uses its own main so the bus address is set and the Application exists before any test slot
// runs.
int main(int argc, char** argv)
{
    // No secret store answers here, whatever the machine offers: the session bus leads
    // nowhere. Set before the first D-Bus connection is made.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvane-test-bus");
    // Application is constructed before the test object. qExec then runs the slots and returns the
    // number of failures.
    Application app(argc, argv);
    TestLoginForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginform.moc"
