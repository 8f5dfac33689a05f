// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login window: asks for the forum account's name and password, checks them through
// a LoginCheck (one worker per attempt) and closes itself on the first success. A refused
// account and a login service that cannot be reached are told apart. Closing it
// without a successful login asks the application to terminate; Esc does not close it.
//
// It remembers the name of the last successful login (RememberedLogin, in the client's
// settings file) and shows it when it opens, the focus then in the password box. With
// "记住密码" checked, a successful login keeps the password in the desktop's secret store
// (PasswordStore), and the next window fills it in once the store has answered;
// unchecked, a successful login deletes it there. Where no secret store answers, the box
// is disabled and its tooltip says why; logging in works the same in every case.
//
// It is owned by the main window (its parent) and shown modally; once closed it ignores
// any further login answers, and its owner frees it.

#include <QDialog>

#include "core/login/LoginCheck.h"
#include "core/login/PasswordStore.h"
#include "core/login/RememberedLogin.h"
#include "core/platform/Messages.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zorvane::platform {
class SkinEdit;
}

class TLoginForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginForm(QWidget* owner);
    ~TLoginForm() override;

    /// True once a check has reported success; nothing resets it.
    bool LoginSuccess() const { return m_loginSuccess; }

    /// Handle of the login check's message window, which takes message 1026.
    zorvane::platform::WindowHandle handle() const;

    /// Closing without success terminates the application (FormCloseQuery).
    void done(int result) override;

    // Controls; object names equal the member names.
    QLabel* Login_UserName_Label = nullptr;
    zorvane::platform::SkinEdit* Login_UserName_Edit = nullptr;
    QLabel* Login_Password_Label = nullptr;
    zorvane::platform::SkinEdit* Login_Password_Edit = nullptr;
    QPushButton* Login_Button = nullptr;
    QLabel* Login_Register_Label = nullptr;
    QCheckBox* Login_RememberPassword_Check = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Esc does nothing: only closing the window ends the program.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void Login_ButtonClick();
    void Login_UserName_EditKeyPress(QChar& Key);
    void Login_Password_EditKeyPress(QChar& Key);
    void Login_Register_LabelClick();
    void StartLogin();
    void UMLoginResult(zorvane::login::LoginOutcome outcome, const TFailure& failure);
    void PasswordStoreProbed(bool usable, const QString& reason);
    void RememberedPasswordRead(const QString& name, zorvane::login::StoreOutcome outcome,
                                const QString& password);
    /// After a success: the name in the settings file, the password in or out of the
    /// secret store as the box says.
    void RememberLogin(const QString& name, const QString& password);

    bool m_loginSuccess = false;
    bool m_closed = false;
    bool m_positioned = false;
    zorvane::login::LoginCheck* m_check = nullptr;        // a child of the window
    zorvane::login::PasswordStore* m_passwords = nullptr; // a child of the window
    zorvane::login::RememberedLogin m_remembered;         // as read when the window opened
    bool m_storeUsable = false;                           ///< the secret store answered the probe
    // The attempts under way. Answers do not say which attempt they belong to, so a
    // success is remembered only when every running attempt sent the same name and
    // password.
    int m_running = 0;
    bool m_mixedAttempts = false;
    QString m_sentName;
    QString m_sentPassword;
};
