// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small automation layer: objects created by ProgID from a process-wide registry and
// called late-bound, by method name with positional arguments.

#include <functional>
#include <memory>
#include <stdexcept>

#include <QString>
#include <QVariantList>

namespace zorvane::platform {

/// Raised when a class is not registered or an automation call fails; what() is the
/// readable reason (UTF-8).
class AutomationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Raised by CreateOleObject when no class is registered under the ProgID.
class AutomationClassNotRegistered : public AutomationError
{
public:
    using AutomationError::AutomationError;
};

/// A late-bound automation object.
class AutomationObject
{
public:
    virtual ~AutomationObject() = default;

    /// Calls `method` with `args`. Raises AutomationError on an unknown method or a
    /// failing call.
    virtual void Invoke(const QString& method, const QVariantList& args) = 0;
};

using AutomationFactory = std::function<std::unique_ptr<AutomationObject>()>;

/// Registers `factory` under `progId`, replacing an earlier registration.
void RegisterAutomationClass(const QString& progId, AutomationFactory factory);

/// Removes the registration of `progId`, if any.
void UnregisterAutomationClass(const QString& progId);

/// A new object of the class registered under `progId`. Raises
/// AutomationClassNotRegistered("Class not registered (<progId>)") when there is none
/// (or its factory makes nothing), and whatever the factory raises.
std::unique_ptr<AutomationObject> CreateOleObject(const QString& progId);

} // namespace zorvane::platform
