// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login window: asks for the forum account's name and password, checks them through
// a LoginCheck (one worker per attempt) and closes itself on the first success. A refused
// account and a login service that cannot be reached are told apart. Closing it
// without a successful login asks the application to terminate; Esc does not close it.
//
// It is owned by the main window (its parent) and shown modally; once closed it ignores
// any further login answers, and its owner frees it.

#include <QDialog>

#include "core/login/LoginCheck.h"
#include "core/platform/Messages.h"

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

    bool m_loginSuccess = false;
    bool m_closed = false;
    bool m_positioned = false;
    zorvane::login::LoginCheck* m_check = nullptr; // a child of the window
};
