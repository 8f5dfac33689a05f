// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One login attempt at a time, without widgets: starts the login check worker and turns
// its message 1026 into a typed outcome, for the login window and zorvane-cli alike.
// Destroying the check refuses the worker's late answer, which then ends quietly.

#include <QObject>
#include <QString>

#include "core/common/Failure.h"
#include "core/platform/Messages.h"

namespace zorvane::login {

/// How an attempt ended.
enum class LoginOutcome
{
    Succeeded, ///< the service took the name and password
    Refused,   ///< the service answered, and did not take them
    Failed,    ///< the service could not be asked (see the failure)
};

class LoginCheck : public QObject
{
    Q_OBJECT

public:
    explicit LoginCheck(QObject* parent = nullptr);

    /// The handle the worker reports to. A message sent here by hand is read as the
    /// worker's.
    zorvane::platform::WindowHandle handle() const { return m_window.handle(); }

    /// Starts checking `name` and `password`, each trimmed.
    void start(const QString& name, const QString& password);

Q_SIGNALS:
    /// The attempt ended; `failure` tells why when the outcome is Failed.
    void answered(zorvane::login::LoginOutcome outcome, const TFailure& failure);

private:
    void UMLoginResult(zorvane::platform::WParam wParam, zorvane::platform::LParam lParam);

    zorvane::platform::MessageWindow m_window;
};

} // namespace zorvane::login
