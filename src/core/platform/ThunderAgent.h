// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "ThunderAgent.Agent.1" automation class on this platform: it hands ed2k links to
// the installed ed2k download manager.
//
// AddTask(url, 4 empty texts, qint8 -1, qint32 0, qint8 -1) collects a link;
// CommitTasks() hands the collected links over: to aMule's `ed2k` command (all links,
// one argument each; it waits for the command's exit status, so it blocks: call it off
// the GUI thread) when it is on PATH, else to `xdg-open` (one call per link, started and
// left to run) when a handler for the ed2k scheme is registered. Programs are started directly,
// never through a shell. Only links of the form "ed2k://..." are accepted. Every refusal is an
// AutomationError whose text, in Chinese, is meant for the user.

#include <memory>

#include <QStringList>

#include "core/platform/Automation.h"

namespace zorvane::platform {

inline constexpr const char* kThunderAgentProgId = "ThunderAgent.Agent.1";

class ThunderAgent final : public AutomationObject
{
public:
    /// Methods: "AddTask" (8 arguments) and "CommitTasks" (none); names ignore case.
    void Invoke(const QString& method, const QVariantList& args) override;

    /// Links collected by AddTask and not yet committed.
    QStringList pendingLinks() const { return m_links; }

private:
    void AddTask(const QVariantList& args);
    void CommitTasks();

    QStringList m_links;
};

/// True when an ed2k handler is installed: `ed2k` on PATH, or a registered handler for
/// the ed2k scheme (`xdg-mime query default x-scheme-handler/ed2k` answers).
bool ed2kHandlerInstalled();

/// Registers ThunderAgent under "ThunderAgent.Agent.1" when ed2kHandlerInstalled(), and
/// removes any registration otherwise. Returns whether it is registered.
bool RegisterThunderAgent();

/// Registers ThunderAgent under "ThunderAgent.Agent.1" with the check for a handler put
/// off until an object is created: creation then fails with the message of
/// CreateThunderAgent when none is installed. Keeps the look-up (a process start) out of
/// start-up.
void RegisterThunderAgentOnDemand();

/// A new agent of the class registered under "ThunderAgent.Agent.1". When no class is
/// registered, or none of the programs it needs is installed, raises AutomationError
/// saying in Chinese that no ed2k download manager was found and what to install.
std::unique_ptr<AutomationObject> CreateThunderAgent();

} // namespace zorvane::platform
