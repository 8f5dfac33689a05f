/*
 * Acts as an automation object that queues ed2k links through AddTask and hands them to a download
 * manager on CommitTasks. An "ed2k" command on the PATH takes priority and gets all the links at
 * once; otherwise, if xdg-mime reports a handler for the ed2k scheme, xdg-open is started once per
 * link. Every failure throws AutomationError. The registration functions either register the
 * factory only when a handler exists, or check for one each time an object is created.
 */
#include "platform/ThunderAgent.h"

#include <memory>
#include <utility>

#include <QProcess>
#include <QStandardPaths>

namespace zorvane::platform {

namespace {

// AddTask must get exactly eight arguments, and only the first, the link, is used.
constexpr int kAddTaskArgumentCount = 8;
constexpr int kXdgMimeTimeoutMs = 5000;

[[noreturn]] void fail(const QString& reason)
{
    throw AutomationError(reason.toStdString());
}

/// Desktop entry registered for ed2k links, empty when none (or no xdg-mime).
QString ed2kSchemeHandler()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime there is no way to ask, so the result is treated as no handler.
    if (xdgMime.isEmpty()) {
        return {};
    }
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/ed2k")});
    // After the 5000 ms timeout the process is killed and awaited, so it does not keep running on
    // its own.
    if (!query.waitForFinished(kXdgMimeTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return {};
    }
    // The trimmed output is the name of the desktop entry; it is empty when no default is set.
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

QString amuleEd2kCommand()
{
    return QStandardPaths::findExecutable(QStringLiteral("ed2k"));
}

} // namespace

void ThunderAgent::Invoke(const QString& method, const QVariantList& args)
{
    // Method names match regardless of case, so "addtask" also works.
    if (method.compare(QLatin1String("AddTask"), Qt::CaseInsensitive) == 0) {
        AddTask(args);
    } else if (method.compare(QLatin1String("CommitTasks"), Qt::CaseInsensitive) == 0) {
        if (!args.isEmpty()) {
            fail(QStringLiteral("Invalid number of parameters (CommitTasks)"));
        }
        CommitTasks();
    } else {
        fail(QStringLiteral("Method '%1' not supported by automation object").arg(method));
    }
}

void ThunderAgent::AddTask(const QVariantList& args)
{
    if (args.size() != kAddTaskArgumentCount) {
        fail(QStringLiteral("Invalid number of parameters (AddTask)"));
    }
    // The first argument is turned into text, so a non-string variant becomes its text form before
    // the prefix check.
    const QString link = args.front().toString();
    if (link.isEmpty()) {
        fail(QStringLiteral("No ed2k link to hand over"));
    }
    // Anything else would reach a URL opener as an arbitrary address or option.
    if (!link.startsWith(QLatin1String("ed2k://"), Qt::CaseInsensitive)) {
        fail(QStringLiteral("Not an ed2k link: %1").arg(link));
    }
    m_links.append(link);
}

void ThunderAgent::CommitTasks()
{
    if (m_links.isEmpty()) {
        return;
    }
    // The queue is emptied before anything starts, so after a failure below the links are dropped,
    // not retried on the next commit.
    const QStringList links = std::exchange(m_links, {});

    if (const QString ed2k = amuleEd2kCommand(); !ed2k.isEmpty()) {
        // One detached process receives all the queued links as arguments.
        if (!QProcess::startDetached(ed2k, links)) {
            fail(QStringLiteral("Could not start %1").arg(ed2k));
        }
        return;
    }
    if (!ed2kSchemeHandler().isEmpty()) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (xdgOpen.isEmpty()) {
            fail(QStringLiteral("Could not find xdg-open"));
        }
        for (const QString& link : links) {
            // The first link that fails to start throws, and the links after it are not opened.
            if (!QProcess::startDetached(xdgOpen, {link})) {
                fail(QStringLiteral("Could not start %1").arg(xdgOpen));
            }
        }
        return;
    }
    fail(QStringLiteral("No ed2k download manager is installed"));
}

bool ed2kHandlerInstalled()
{
    // The ed2k command is looked for first, so xdg-mime is only run when that command is missing.
    return !amuleEd2kCommand().isEmpty() || !ed2kSchemeHandler().isEmpty();
}

bool RegisterThunderAgent()
{
    const QString progId = QString::fromLatin1(kThunderAgentProgId);
    if (!ed2kHandlerInstalled()) {
        // An earlier registration is removed, so no factory remains when no handler is installed.
        UnregisterAutomationClass(progId);
        return false;
    }
    RegisterAutomationClass(progId, [] { return std::make_unique<ThunderAgent>(); });
    return true;
}

void RegisterThunderAgentOnDemand()
{
    const QString progId = QString::fromLatin1(kThunderAgentProgId);
    // A factory that makes nothing counts as no class (CreateOleObject says so).
    RegisterAutomationClass(progId, []() -> std::unique_ptr<AutomationObject> {
        // The check runs at each creation, so a handler installed after registration is picked up
        // without registering again.
        if (!ed2kHandlerInstalled()) {
            return nullptr;
        }
        return std::make_unique<ThunderAgent>();
    });
}

} // namespace zorvane::platform
