// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/login/LoginForm.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "core/common/ClientSettings.h"
#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/common/TextHelpers.h"
#include "gui/platform/Application.h"
#include "gui/platform/Browser.h"
#include "gui/platform/SkinEdit.h"
#include "gui/platform/SkinMessage.h"

using zorvane::login::PasswordStore;
using zorvane::login::StoreOutcome;
using zorvane::platform::SkinEdit;
using zorvane::platform::SkinMessage;

namespace {

// The window's fixed size in pixels; every control below sits at an absolute position inside it.
constexpr int kClientWidth = 294;
constexpr int kClientHeight = 171;
// The one character both edit boxes' key handlers react to; eventFilter() maps Return and Enter to
// it whatever text the key event carries.
constexpr QChar kCarriageReturn{13};

/// A failure of the settings file or the secret store, in the error log; never a password.
void logMemoryFailure(const QString& what, const QString& reason)
{
    // Written under the E1 tag as UTF-8 "what: reason"; callers pass only an action and the reason
    // given by the store or the settings file.
    WriteLog(QStringLiteral("E1"), (what + QStringLiteral(": ") + reason).toUtf8());
}

// A centred caption at a fixed place; its own white, transparent sheet takes precedence over the
// window's skin sheet for this label.
QLabel* makeCaptionLabel(QWidget* parent, const char* name, const QString& text, QRect rect)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    return label;
}

SkinEdit* makeEdit(QWidget* parent, const char* name, QRect rect)
{
    auto* edit = new SkinEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(rect);
    return edit;
}

} // namespace

// CustomizeWindowHint makes only the listed hints apply to the frame. The check and the password
// store are children of the window, so both are freed with it, and the controls exist before
// FormCreate() fills them.
TLoginForm::TLoginForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_check(new zorvane::login::LoginCheck(this)), m_passwords(new PasswordStore(this))
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Zorvane登陆"));
    setFixedSize(kClientWidth, kClientHeight);
    // Modal even when opened with show(), so the other windows take no input while it is open.
    setModal(true);

    Login_UserName_Label = makeCaptionLabel(this, "Login_UserName_Label",
                                            QStringLiteral("论坛用户"), QRect(24, 22, 75, 21));
    Login_UserName_Edit = makeEdit(this, "Login_UserName_Edit", QRect(117, 20, 150, 20));
    Login_Password_Label = makeCaptionLabel(this, "Login_Password_Label",
                                            QStringLiteral("论坛密码"), QRect(24, 69, 75, 21));
    Login_Password_Edit = makeEdit(this, "Login_Password_Edit", QRect(117, 67, 150, 21));
    // Password echo hides the typed characters; the skin's sheet chooses the character that is
    // drawn.
    Login_Password_Edit->setEchoMode(QLineEdit::Password);

    Login_Button = new QPushButton(QStringLiteral("登陆"), this);
    Login_Button->setObjectName(QStringLiteral("Login_Button"));
    Login_Button->setGeometry(24, 123, 89, 25);
    // Enter belongs to the edit boxes' own handler, never to a default button.
    Login_Button->setAutoDefault(false);
    Login_Button->setDefault(false);

    Login_Register_Label = new QLabel(QStringLiteral("注册论坛用户"), this);
    Login_Register_Label->setObjectName(QStringLiteral("Login_Register_Label"));
    // The link role is read by the skin's sheet for the colour and by the skin's polisher for the
    // underline; setCursor() below gives the hand cursor at once.
    Login_Register_Label->setProperty("skinRole", QStringLiteral("link"));
    Login_Register_Label->setGeometry(184, 126, 84, 14);
    Login_Register_Label->setCursor(Qt::PointingHandCursor);
    // Bottom-aligned: centred, the CJK font's tall line pushes the underline out of the
    // 14-pixel-high label.
    Login_Register_Label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    // In the free row between the password box and the button, under the password box.
    Login_RememberPassword_Check = new QCheckBox(QStringLiteral("记住密码"), this);
    Login_RememberPassword_Check->setObjectName(QStringLiteral("Login_RememberPassword_Check"));
    Login_RememberPassword_Check->setGeometry(117, 96, 150, 20);
    // Usable once the secret store has answered.
    Login_RememberPassword_Check->setEnabled(false);
    // Until the probe answers, the tooltip says that the system password store is being checked.
    Login_RememberPassword_Check->setToolTip(QStringLiteral("正在检查系统密码库……"));

    // Tab runs from the name to the password, the remember box and the button; the register label
    // is not in the chain.
    setTabOrder(Login_UserName_Edit, Login_Password_Edit);
    setTabOrder(Login_Password_Edit, Login_RememberPassword_Check);
    setTabOrder(Login_RememberPassword_Check, Login_Button);

    // A click starts a login in the same way as Enter in either edit box.
    connect(Login_Button, &QPushButton::clicked, this, [this] { Login_ButtonClick(); });
    // Key presses in both boxes and mouse releases on the label all reach eventFilter().
    Login_UserName_Edit->installEventFilter(this);
    Login_Password_Edit->installEventFilter(this);
    Login_Register_Label->installEventFilter(this);

    // With the window as the context object, these connections end when the window is destroyed.
    connect(m_check, &zorvane::login::LoginCheck::answered, this,
            [this](zorvane::login::LoginOutcome outcome, const TFailure& failure) {
                UMLoginResult(outcome, failure);
            });
    connect(m_passwords, &PasswordStore::probed, this,
            [this](bool usable, const QString& reason) { PasswordStoreProbed(usable, reason); });
    // Only a read feeds the form. A failure is logged first and then passed on, and
    // RememberedPasswordRead() drops every outcome other than Done.
    connect(m_passwords, &PasswordStore::readFinished, this,
            [this](const QString& name, StoreOutcome outcome, const QString& password,
                   const QString& reason) {
                if (outcome == StoreOutcome::Failed) {
                    logMemoryFailure(QStringLiteral("reading the remembered password"), reason);
                }
                RememberedPasswordRead(name, outcome, password);
            });
    // Writes and removals only log a failure; the form waits for neither.
    connect(m_passwords, &PasswordStore::writeFinished, this,
            [](const QString&, StoreOutcome outcome, const QString& reason) {
                if (outcome == StoreOutcome::Failed) {
                    logMemoryFailure(QStringLiteral("remembering the password"), reason);
                }
            });
    connect(m_passwords, &PasswordStore::removeFinished, this,
            [](const QString&, StoreOutcome outcome, const QString& reason) {
                if (outcome == StoreOutcome::Failed) {
                    logMemoryFailure(QStringLiteral("forgetting the password"), reason);
                }
            });
    FormCreate();
}

TLoginForm::~TLoginForm() = default;

zorvane::platform::WindowHandle TLoginForm::handle() const
{
    return m_check->handle();
}

void TLoginForm::FormCreate()
{
    // Starts out false; only a Succeeded answer sets it.
    m_loginSuccess = false;
    // Read once for each window; RememberLogin() compares later logins with this copy.
    m_remembered = zorvane::login::RememberedLogin::load();
    if (!m_remembered.name.isEmpty()) {
        Login_UserName_Edit->setText(m_remembered.name);
        Login_Password_Edit->setFocus(); // taken when the window is shown
    }
    // The answer comes through the probed signal to PasswordStoreProbed(), the only place that
    // enables the remember box and asks for the stored password.
    m_passwords->probe();
}

void TLoginForm::PasswordStoreProbed(bool usable, const QString& reason)
{
    // Kept for RememberLogin(), which leaves the store alone while this is false.
    m_storeUsable = usable;
    Login_RememberPassword_Check->setEnabled(usable);
    if (!usable) {
        // Unchecked as well, so the disabled box never shows a choice that cannot be kept; the
        // store's reason follows the tooltip's prefix.
        Login_RememberPassword_Check->setChecked(false);
        Login_RememberPassword_Check->setToolTip(QStringLiteral("无法使用系统密码库：") + reason);
        return;
    }
    Login_RememberPassword_Check->setToolTip(QString());
    // A usable store brings back the remembered choice; the stored password is asked for only when
    // that choice was on and a name is known.
    Login_RememberPassword_Check->setChecked(m_remembered.rememberPassword);
    if (m_remembered.rememberPassword && !m_remembered.name.isEmpty()) {
        m_passwords->read(m_remembered.name);
    }
}

// The name check drops a password read for a name that is no longer in the box, for example when
// the user replaced "a" with "b" while the read was running.
void TLoginForm::RememberedPasswordRead(const QString& name, StoreOutcome outcome,
                                        const QString& password)
{
    // Only into an untouched form: what the user has typed meanwhile stays.
    if (m_closed || outcome != StoreOutcome::Done || password.isEmpty() ||
        Login_UserName_Edit->text() != name || !Login_Password_Edit->text().isEmpty()) {
        return;
    }
    Login_Password_Edit->setText(password);
}

void TLoginForm::RememberLogin(const QString& name, const QString& password)
{
    // Works on a copy, so the previous name and choice stay in m_remembered for the removal below;
    // the copy replaces it only at the end.
    zorvane::login::RememberedLogin remembered = m_remembered;
    remembered.name = name;
    // Without a store the choice stays as it was: the box could not be used.
    if (m_storeUsable) {
        // An empty name never remembers a password, so nothing is written or removed under it.
        remembered.rememberPassword = Login_RememberPassword_Check->isChecked() && !name.isEmpty();
    }
    // A failed save is only logged; the login itself has already succeeded.
    if (!remembered.save()) {
        logMemoryFailure(QStringLiteral("remembering the login name"),
                         zorvane::ClientSettings::path() + QStringLiteral(" could not be written"));
    }
    // Without a usable store the method ends here, before any store call and before m_remembered
    // is replaced.
    if (!m_storeUsable) {
        return;
    }
    // Checked: the password is written under the new name. Unchecked: whatever that name had
    // stored is removed.
    if (remembered.rememberPassword) {
        m_passwords->write(name, password);
    } else if (!name.isEmpty()) {
        m_passwords->remove(name);
    }
    // Only one name is remembered: the password of the one before is of no more use.
    if (!m_remembered.name.isEmpty() && m_remembered.name != name &&
        m_remembered.rememberPassword) {
        // Example: "a" was remembered with a password and "b" now logs in. The password of "b" is
        // written or removed as the box says, and the entry of "a" is removed.
        m_passwords->remove(m_remembered.name);
    }
    m_remembered = remembered;
}

void TLoginForm::Login_ButtonClick()
{
    StartLogin();
}

void TLoginForm::Login_UserName_EditKeyPress(QChar& Key)
{
    if (Key == kCarriageReturn) {
        StartLogin();
    }
}

void TLoginForm::Login_Password_EditKeyPress(QChar& Key)
{
    if (Key == kCarriageReturn) {
        StartLogin();
    }
}

void TLoginForm::Login_Register_LabelClick()
{
    // The address is the service root followed by /register; when no browser starts,
    // openInBrowser() fills the message's %1 with it.
    zorvane::platform::openInBrowser(
        this, QUrl(QString::fromUtf8(ServiceRoot()) + QStringLiteral("/register")),
        "the registration page",
        QStringLiteral("无法打开浏览器访问注册页面，请复制下面的地址到浏览器中打开：\n%1"));
}

void TLoginForm::StartLogin()
{
    // Disabled for the attempt. Each early return below turns it back on, and otherwise only
    // UMLoginResult() does. Enter in either box still starts attempts while it is disabled, which
    // is why attempts are counted.
    Login_Button->setEnabled(false);
    if (Login_UserName_Edit->text().isEmpty()) {
        SkinMessage::ShowMessage(this, QStringLiteral("请输入用户名！"));
        Login_UserName_Edit->setFocus();
        Login_Button->setEnabled(true);
        return;
    }
    if (Login_Password_Edit->text().isEmpty()) {
        SkinMessage::ShowMessage(this, QStringLiteral("请输入密码！"));
        Login_Password_Edit->setFocus();
        Login_Button->setEnabled(true);
        return;
    }
    // The trimmed pair is what later attempts are compared with and what RememberLogin() stores.
    const QString name = Trim(Login_UserName_Edit->text());
    const QString password = Trim(Login_Password_Edit->text());
    // Example: an attempt with name "a" and password "x" is running, and Enter is pressed after
    // the password became "y". The pairs differ, the answers cannot be told apart, and neither
    // will be remembered. Sending the same pair again does not mark the attempts as mixed.
    if (m_running > 0 && (name != m_sentName || password != m_sentPassword)) {
        m_mixedAttempts = true;
    }
    m_sentName = name;
    m_sentPassword = password;
    ++m_running;
    // The check gets the boxes' text as it stands, untrimmed.
    m_check->start(Login_UserName_Edit->text(), Login_Password_Edit->text());
}

void TLoginForm::UMLoginResult(zorvane::login::LoginOutcome outcome, const TFailure&)
{
    if (m_closed) {
        return; // a late answer of an earlier attempt: the window is done
    }
    // Computed before the counter drops. With two mixed attempts, the first answer finds 2 and the
    // flag set and leaves 1. The second answer leaves 0 and clears the flag, so the next attempt
    // starts clean. An answer while the counter is 0 changes nothing and is never remembered.
    const bool knownAttempt = m_running > 0 && !m_mixedAttempts;
    if (m_running > 0 && --m_running == 0) {
        m_mixedAttempts = false;
    }
    switch (outcome) {
    case zorvane::login::LoginOutcome::Succeeded:
        m_loginSuccess = true;
        if (knownAttempt) {
            RememberLogin(m_sentName, m_sentPassword);
        }
        // accept() goes through done(), which finds m_loginSuccess true and so closes the window
        // without terminating, and sets m_closed so that later answers are ignored.
        accept();
        break;
    case zorvane::login::LoginOutcome::Refused:
        SkinMessage::ShowMessage(this, QStringLiteral("登陆失败！"));
        break;
    case zorvane::login::LoginOutcome::Failed:
        // The check logged the reason; the user learns that the service, not the
        // account, is at fault.
        SkinMessage::ShowMessage(this, QStringLiteral("无法连接登录服务，请检查网络后重试！"));
        break;
    }
    // Turned back on after every answer, even while other attempts are still running.
    Login_Button->setEnabled(true);
}

void TLoginForm::done(int result)
{
    // FormCloseQuery: closing without a successful login ends the application.
    if (!m_loginSuccess) {
        // Terminate() quits every running event loop, this dialog's included; the dialog is still
        // closed below.
        zorvane::platform::Application::Terminate();
    }
    // Set before the base class closes the window, so that UMLoginResult() and
    // RememberedPasswordRead() drop every answer delivered from now on.
    m_closed = true;
    QDialog::done(result);
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == Login_UserName_Edit || watched == Login_Password_Edit)) {
        // Return and Enter become the carriage return. Other keys pass the first character of
        // their text, and keys without text leave key as the null character, which no handler acts
        // on.
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        QChar key;
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            key = kCarriageReturn;
        } else if (!keyEvent->text().isEmpty()) {
            key = keyEvent->text().front();
        }
        if (watched == Login_UserName_Edit) {
            Login_UserName_EditKeyPress(key);
        } else {
            Login_Password_EditKeyPress(key);
        }
        return false; // the key goes on to the box unchanged
    }
    // Only a left-button release on the label opens the page; a press alone does nothing.
    if (watched == Login_Register_Label && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Login_Register_LabelClick();
        // Consumed, so the label does nothing more with the release.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginForm::keyPressEvent(QKeyEvent* event)
{
    // QKeySequence::Cancel covers Esc and any other cancel key the platform defines.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept(); // a dialog would reject itself, and that ends the program
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLoginForm::showEvent(QShowEvent* event)
{
    // Only the first show places the window; later shows keep it wherever it was moved.
    if (!m_positioned) {
        m_positioned = true;
        // Centred on the main window once it is visible, on the screen before that.
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        QRect area;
        if (owner != nullptr && owner->isVisible()) {
            area = owner->frameGeometry();
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        if (area.isValid()) {
            // Example: an available area of 1920 by 1040 at the origin has its centre at (959,
            // 519). Less half the size, (147, 85), this puts the window's top left at (812, 434).
            // An invalid area, with neither a visible owner nor a screen, leaves the position to
            // the system.
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::showEvent(event);
}
