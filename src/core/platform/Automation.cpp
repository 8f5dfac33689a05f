// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Automation.h"

#include <map>
#include <mutex>
#include <utility>

namespace zorvane::platform {

namespace {

struct Registry
{
    std::mutex lock;
    std::map<QString, AutomationFactory> classes;
};

Registry& registry()
{
    // A function-local static is built on first use with thread-safe initialisation, so
    // registrations made from other static initialisers find it ready.
    static Registry instance;
    return instance;
}

} // namespace

void RegisterAutomationClass(const QString& progId, AutomationFactory factory)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    // operator[] inserts or overwrites, so a second registration of a ProgID replaces the first.
    r.classes[progId] = std::move(factory);
}

void UnregisterAutomationClass(const QString& progId)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.classes.erase(progId);
}

std::unique_ptr<AutomationObject> CreateOleObject(const QString& progId)
{
    // The factory is copied out under the lock and called after the lock is released. A factory
    // may therefore register or create classes itself without deadlocking on the non-recursive
    // mutex.
    AutomationFactory factory;
    {
        Registry& r = registry();
        const std::lock_guard guard(r.lock);
        const auto it = r.classes.find(progId);
        if (it != r.classes.end()) {
            factory = it->second;
        }
    }
    std::unique_ptr<AutomationObject> object = factory ? factory() : nullptr;
    if (!object) {
        throw AutomationClassNotRegistered(
            QStringLiteral("Class not registered (%1)").arg(progId).toStdString());
    }
    return object;
}

} // namespace zorvane::platform
