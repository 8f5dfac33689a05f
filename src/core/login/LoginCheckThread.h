// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checks a forum user name and password against the maker's login service on a worker
// thread, sends the usage report after a success, and answers the window that started
// it with message 1026, exactly once: LoginAnswer::Answer with Succeeded or Refused when
// the service answered, RequestFailed with a heap TFailure when it could not be asked.

#include <QString>

#include "core/common/Failure.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"

class TLoginCheckThread final : public zorvane::platform::Thread
{
public:
    TLoginCheckThread(); ///< suspended: nothing runs until Thread::start

    void setLoginName(const QString& name) { FLoginName = name; }
    void setLoginPassword(const QString& password) { FLoginPassword = password; }
    void setMainHandle(zorvane::platform::WindowHandle handle) { FMainHandle = handle; }

protected:
    void Execute() override;

private:
    /// Posts the account to the login service; true when the service accepts it.
    bool CheckAccount();
    /// Sends message 1026 with the service's answer.
    void SendAnswer(bool success);
    /// Sends message 1026 with the reason the service could not be asked.
    void SendFailure(TFailure failure);

    QString FLoginName;
    QString FLoginPassword;
    zorvane::platform::WindowHandle FMainHandle = 0;
    bool m_answered = false;
};
