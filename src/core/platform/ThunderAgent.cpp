// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/ThunderAgent.h"

#include <memory>
#include <utility>

#include <QProcess>
#include <QStandardPaths>

namespace zorvane::platform {

namespace {

// AddTask must receive exactly this many arguments, but only the first one, the link, is read; the
// other seven are checked by count alone.
constexpr int kAddTaskArgumentCount = 8;
// Longest wait for `xdg-mime query default`; past it the query is killed and counts as no handler
// registered.
constexpr int kXdgMimeTimeoutMs = 5000;
// Bounds the start and the finish of the `ed2k` command separately, so a slow run can block for up
// to twice this long; the timeout message shows it divided by 1000, as 30 seconds.
constexpr int kEd2kRunMs = 30000;
// The refusal text is cut to this many characters only after its lines have been joined and its
// blanks collapsed.
constexpr qsizetype kShownOutput = 300; ///< characters of a refusal shown to the user

/// What the user reads when no program takes ed2k links: what is wrong and what to
/// install.
const char16_t* const kNoDownloadManager =
    u"没有找到电驴下载工具。请安装 aMule（提供 ed2k 命令）或其他能打开 ed2k 链接的下载工具。";

// Converts the text with toStdString, so it reaches AutomationError as UTF-8; [[noreturn]] lets
// callers skip any return after a failed check.
[[noreturn]] void fail(const QString& reason)
{
    throw AutomationError(reason.toStdString());
}

[[noreturn]] void failNoDownloadManager()
{
    fail(QString::fromUtf16(kNoDownloadManager));
}

/// Desktop entry registered for ed2k links, empty when none (or no xdg-mime).
QString ed2kSchemeHandler()
{
    // With no xdg-mime on PATH, no handler can be found, so the answer is empty.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        return {};
    }
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/ed2k")});
    // On timeout the query is killed and waited for again, so the process has ended before the
    // function returns empty.
    if (!query.waitForFinished(kXdgMimeTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    // A crash or a non-zero exit counts the same as no handler.
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return {};
    }
    // trimmed() drops the trailing newline, so an empty answer also means that no handler is set.
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

QString amuleEd2kCommand()
{
    // Searches PATH only; empty when no `ed2k` executable is found there.
    return QStandardPaths::findExecutable(QStringLiteral("ed2k"));
}

/// Runs aMule's `ed2k` with every link as one argument and waits for its answer: it
/// queues the links for aMule (or its daemon) and ends with status 0, else refuses.
void handToEd2kCommand(const QString& ed2k, const QStringList& links)
{
    QProcess run;
    // Merges stderr into stdout so that readAll() in the refusal branch gets the command's error
    // output as well.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Gives the command an empty stdin, so it reads end of file at once instead of the program's
    // own input.
    run.setStandardInputFile(QProcess::nullDevice());
    // Starts the program with an argument list, not a command line, so each link reaches it as one
    // argument, whatever characters it holds.
    run.start(ed2k, links);
    if (!run.waitForStarted(kEd2kRunMs)) {
        fail(QStringLiteral(u"无法启动下载工具 %1：%2").arg(ed2k, run.errorString()));
    }
    // After a timeout the links may or may not have reached aMule, so the message says only that
    // they may not have.
    if (!run.waitForFinished(kEd2kRunMs)) {
        run.kill();
        run.waitForFinished();
        fail(QStringLiteral(u"aMule 的 ed2k 命令没有在 %1 秒内结束，链接可能没有交给 aMule。")
                 .arg(kEd2kRunMs / 1000));
    }
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        // Empty lines are dropped, the rest joined by blanks and collapsed, e.g. "a\n\nb   c\n"
        // becomes "a b c", then cut to kShownOutput characters.
        const QStringList said =
            QString::fromLocal8Bit(run.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        fail(QStringLiteral(u"aMule 的 ed2k 命令没有接受链接（退出码 %1）：%2")
                 .arg(run.exitCode())
                 .arg(said.join(QLatin1Char(' ')).simplified().left(kShownOutput)));
    }
}

} // namespace

void ThunderAgent::Invoke(const QString& method, const QVariantList& args)
{
    // Names compare without case, so "addtask" and "ADDTASK" both reach AddTask.
    if (method.compare(QLatin1String("AddTask"), Qt::CaseInsensitive) == 0) {
        AddTask(args);
    } else if (method.compare(QLatin1String("CommitTasks"), Qt::CaseInsensitive) == 0) {
        // Refused before committing, so the collected links stay pending.
        if (!args.isEmpty()) {
            fail(QStringLiteral(u"交给下载工具的参数个数不对（CommitTasks）。"));
        }
        CommitTasks();
    } else {
        fail(QStringLiteral(u"下载工具不支持“%1”操作。").arg(method));
    }
}

void ThunderAgent::AddTask(const QVariantList& args)
{
    // The count is checked before the link, so 7 or 9 arguments fail even with a valid link first.
    if (args.size() != kAddTaskArgumentCount) {
        fail(QStringLiteral(u"交给下载工具的参数个数不对（AddTask）。"));
    }
    // A first argument that does not convert to text gives an empty string and fails the next
    // check.
    const QString link = args.front().toString();
    if (link.isEmpty()) {
        fail(QStringLiteral(u"没有可以交给下载工具的电驴链接。"));
    }
    // Anything else would reach a URL opener as an arbitrary address or option.
    if (!link.startsWith(QLatin1String("ed2k://"), Qt::CaseInsensitive)) {
        fail(QStringLiteral(u"这不是电驴链接：%1").arg(link));
    }
    // Repeats are not removed; links keep the order in which they were added.
    m_links.append(link);
}

void ThunderAgent::CommitTasks()
{
    // With nothing collected, no program is looked for and no error is raised.
    if (m_links.isEmpty()) {
        return;
    }
    // The list is emptied before anything is started, so after a failure below the links are
    // dropped, not kept for another commit.
    const QStringList links = std::exchange(m_links, {});

    // aMule's `ed2k` is preferred; the scheme handler is only queried when it is not on PATH.
    if (const QString ed2k = amuleEd2kCommand(); !ed2k.isEmpty()) {
        handToEd2kCommand(ed2k, links);
        return;
    }
    if (!ed2kSchemeHandler().isEmpty()) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (xdgOpen.isEmpty()) {
            fail(QStringLiteral(
                u"没有找到 xdg-open，无法把电驴链接交给下载工具。请安装 xdg-utils。"));
        }
        // One detached xdg-open per link; a failed start stops the loop, leaving earlier links
        // handed over and later ones dropped.
        for (const QString& link : links) {
            if (!QProcess::startDetached(xdgOpen, {link})) {
                fail(QStringLiteral(u"无法启动 %1，电驴链接没有交给下载工具。").arg(xdgOpen));
            }
        }
        return;
    }
    failNoDownloadManager();
}

bool ed2kHandlerInstalled()
{
    // Short-circuits: xdg-mime is started only when `ed2k` is not on PATH.
    return !amuleEd2kCommand().isEmpty() || !ed2kSchemeHandler().isEmpty();
}

bool RegisterThunderAgent()
{
    const QString progId = QString::fromLatin1(kThunderAgentProgId);
    // Checked once, at registration; a registration left from an earlier call is removed when no
    // handler is found now.
    if (!ed2kHandlerInstalled()) {
        UnregisterAutomationClass(progId);
        return false;
    }
    RegisterAutomationClass(progId, [] { return std::make_unique<ThunderAgent>(); });
    return true;
}

void RegisterThunderAgentOnDemand()
{
    const QString progId = QString::fromLatin1(kThunderAgentProgId);
    // Checks again at each creation, and the factory throws the same user message as
    // CreateThunderAgent.
    RegisterAutomationClass(progId, []() -> std::unique_ptr<AutomationObject> {
        if (!ed2kHandlerInstalled()) {
            failNoDownloadManager();
        }
        return std::make_unique<ThunderAgent>();
    });
}

std::unique_ptr<AutomationObject> CreateThunderAgent()
{
    try {
        // Only the not-registered case is turned into the user message here; an AutomationError
        // from the on-demand factory is not caught and passes through as it is.
        return CreateOleObject(QString::fromLatin1(kThunderAgentProgId));
    } catch (const AutomationClassNotRegistered&) {
        failNoDownloadManager();
    }
}

} // namespace zorvane::platform
