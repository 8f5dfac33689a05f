// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/login/LoginCheck.h"

#include <memory>

#include "core/common/MessageNumbers.h"
#include "core/common/TextHelpers.h"
#include "core/login/LoginCheckThread.h"
#include "core/platform/Thread.h"

namespace platform = zorvane::platform;

namespace zorvane::login {

LoginCheck::LoginCheck(QObject* parent) : QObject(parent)
{
    // Routes LoginResult messages sent to this window's handle into UMLoginResult.
    m_window.setHandler(Msg::LoginResult,
                        [this](platform::WParam w, platform::LParam l) { UMLoginResult(w, l); });
}

void LoginCheck::start(const QString& name, const QString& password)
{
    // Each call starts its own worker. Ownership of the worker passes to platform::Thread::start.
    auto check = std::make_unique<TLoginCheckThread>();
    // The handle is set before the thread starts, so the worker knows where to report from its
    // first step.
    check->setMainHandle(handle());
    check->setLoginName(Trim(name));
    check->setLoginPassword(Trim(password));
    platform::Thread::start(std::move(check));
}

void LoginCheck::UMLoginResult(platform::WParam wParam, platform::LParam lParam)
{
    switch (wParam) {
    case LoginAnswer::Answer:
        // Any lParam other than Succeeded counts as Refused.
        Q_EMIT answered(lParam == LoginAnswer::Succeeded ? LoginOutcome::Succeeded
                                                         : LoginOutcome::Refused,
                        TFailure{});
        return;
    case LoginAnswer::RequestFailed: {
        // Takes ownership of the failure record sent with sendOwned. When no record arrives, a
        // CannotConnect failure with a fixed text is reported instead.
        const std::unique_ptr<TFailure> failure = platform::adoptRecord<TFailure>(lParam);
        Q_EMIT answered(LoginOutcome::Failed,
                        failure
                            ? *failure
                            : TFailure{FailureKind::CannotConnect,
                                       QStringLiteral("the login service could not be asked"), 0});
        return;
    }
    default:
        // Any other wParam is ignored and emits nothing.
        return; // not an answer of the check
    }
}

} // namespace zorvane::login
