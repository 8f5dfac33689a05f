// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/handoff/HandOver.h"

#include <memory>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "core/platform/Automation.h"
#include "core/platform/ThunderAgent.h"

namespace zorvane::handoff {

namespace {

// Each wait on a child is bounded by kToolRunSeconds: once for it to start and once for it to
// finish.
constexpr int kRunMs = kToolRunSeconds * 1000;
constexpr qsizetype kShownOutput = 200; ///< characters of a tool's output in a message
// A link is run again only after an unreachable or unreadable answer, so one link costs at most
// three runs and two pauses.
constexpr int kDaemonAttempts = 3;      ///< runs of amulecmd for one link at most
constexpr int kDaemonRetryPauseMs = 500;

/// The agent's AddTask for one link, with the arguments it expects after it.
void addTask(platform::AutomationObject& agent, const QString& link)
{
    // AddTask takes the link and then seven more arguments, passed unchanged; the numbers are
    // typed qint8 and qint32 so that the call gets those widths.
    agent.Invoke(QStringLiteral("AddTask"),
                 {link, QString(), QString(), QString(), QString(), QVariant::fromValue<qint8>(-1),
                  QVariant::fromValue<qint32>(0), QVariant::fromValue<qint8>(-1)});
}

HandOffOutcome handToAgent(const QStringList& links)
{
    try {
        // An AutomationError from creating the agent, from any AddTask or from CommitTasks ends
        // the hand-off with no link counted as accepted, even if some AddTask calls returned.
        const std::unique_ptr<platform::AutomationObject> agent = platform::CreateThunderAgent();
        for (const QString& link : links) {
            addTask(*agent, link);
        }
        // Committed once, after every link has been added.
        agent->Invoke(QStringLiteral("CommitTasks"), {});
    } catch (const platform::AutomationError& error) {
        return {{}, QString::fromStdString(error.what())};
    }
    // On success every link counts as accepted, because the agent gives no answer per link.
    return {links, {}};
}

/// The last non-empty line of `output`, shortened for a message.
QString lastLine(const QString& output)
{
    // SkipEmptyParts drops empty pieces, and the loop also skips lines of only blanks; trimmed()
    // removes a trailing carriage return.
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (const QString trimmed = line->trimmed(); !trimmed.isEmpty()) {
            // Example: output "ok\nerror: bad link\n\n" gives "error: bad link", cut to 200
            // characters at most.
            return trimmed.left(kShownOutput);
        }
    }
    return {};
}

/// Runs a child to its end (killed after kRunMs); `input` goes to its standard input.
struct ChildRun
{
    // started is false when waitForStarted failed; finished is false when the child ran past the
    // limit and was killed.
    bool started = false;
    bool finished = false;
    // Stays -1 when the child never started, and becomes -1 when it crashed or was killed.
    int exitCode = -1;
    QString output; ///< standard output and error together
    QString startError;
};

ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, const QByteArray& input)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    // With merged channels, readAll below returns standard output and error in one text, which
    // readDaemonAnswer and lastLine search.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    ChildRun run;
    if (!child.waitForStarted(kRunMs)) {
        run.startError = child.errorString();
        return run;
    }
    run.started = true;
    // The input is written and the channel closed at once, so a child reading its standard input
    // sees the end right after the input.
    child.write(input);
    child.closeWriteChannel();
    run.finished = child.waitForFinished(kRunMs);
    // A child still running after kRunMs is killed and then waited for without a limit, so its
    // output up to then can still be read.
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.output = QString::fromUtf8(child.readAll());
    // A crash or kill gives -1, so only a normal exit with code 0 counts as success for an own
    // command.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return run;
}

/// What amulecmd said about one "add" command.
enum class DaemonAnswer
{
    // Taken and LinkRefused concern the one link; every other answer ends the whole hand-off in
    // handToDaemon.
    Taken,
    LinkRefused,
    PasswordRefused,
    NoPassword,
    // Unreachable and Unknown are the only answers that lead to another run of amulecmd.
    Unreachable,
    Unknown,
};

DaemonAnswer readDaemonAnswer(const QString& output, QString* detail)
{
    // Two passes: a line showing that the daemon answered, or that no password was given, wins
    // over a connection failure anywhere in the output.
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        static const QLatin1String kRefusedPrefix("> Request failed with the following error:");
        // Within one line, a refused password is checked before the other answers; across lines,
        // the first line that matches decides.
        if (line.contains(QLatin1String("Authentication failed")) ||
            line.contains(QLatin1String("Access denied"))) {
            *detail = line;
            return DaemonAnswer::PasswordRefused;
        }
        // Returns without setting detail; the caller's message for this case uses none.
        if (line.startsWith(QLatin1String("Cannot connect with an empty password"))) {
            return DaemonAnswer::NoPassword;
        }
        if (line.startsWith(QLatin1String("> Operation was successful"))) {
            return DaemonAnswer::Taken;
        }
        // Example: "> Request failed with the following error: Invalid link" gives LinkRefused
        // with the detail "Invalid link".
        if (line.startsWith(kRefusedPrefix)) {
            *detail = line.mid(kRefusedPrefix.size()).trimmed();
            return DaemonAnswer::LinkRefused;
        }
    }
    for (const QString& raw : lines) {
        if (raw.contains(QLatin1String("Unable to connect")) ||
            raw.contains(QLatin1String("EC connection failed"))) {
            *detail = raw.trimmed();
            return DaemonAnswer::Unreachable;
        }
    }
    *detail = lastLine(output);
    return DaemonAnswer::Unknown;
}

/// The environment of amulecmd: a home folder of its own and English, UTF-8 messages
/// (its answers are read; the links keep their characters).
QProcessEnvironment amulecmdEnvironment(const QString& home)
{
    // Starts from the whole system environment, so PATH and the other variables still apply to
    // amulecmd.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    // LC_ALL and LANG select the C locale with UTF-8, and LANGUAGE is removed so that it cannot
    // pick another message language, since readDaemonAnswer matches English phrases.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

HandOffOutcome handToDaemon(const DownloadToolChoice& choice, const QString& password,
                            const QStringList& links)
{
    const QString tool = DownloadToolName(choice);
    HandOffOutcome outcome;
    // An empty password fails before any child starts, with the same message as the NoPassword
    // answer.
    if (password.isEmpty()) {
        outcome.error = QStringLiteral(u"没有%1的密码，请在“下载工具设置”中填写。").arg(tool);
        return outcome;
    }
    // The password goes to standard input followed by one newline, so a line break inside it would
    // split it into more than one line of input.
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
        outcome.error = QStringLiteral(u"%1的密码不能含有换行。").arg(tool);
        return outcome;
    }
    // Looked up on PATH once per hand-off, not once per link.
    const QString amulecmd = QStandardPaths::findExecutable(QStringLiteral("amulecmd"));
    if (amulecmd.isEmpty()) {
        outcome.error =
            QStringLiteral(u"没有找到 amulecmd，无法把链接交给%1。请安装 amule-utils。").arg(tool);
        return outcome;
    }
    // The temporary folder is removed when home goes out of scope, after every link has been
    // tried.
    const QTemporaryDir home; // created 0700; amulecmd finds no settings of the user's there
    if (!home.isValid()) {
        outcome.error =
            QStringLiteral(u"无法为 amulecmd 建立临时文件夹：%1").arg(home.errorString());
        return outcome;
    }
    const QProcessEnvironment environment = amulecmdEnvironment(home.path());
    // Host and port each travel in one word, and below the link travels inside the single
    // --command word, so the link never becomes an argument of its own.
    const QStringList target{QStringLiteral("--host=%1").arg(choice.host.trimmed()),
                             QStringLiteral("--port=%1").arg(choice.port)};
    QStringList refused;
    for (const QString& link : links) {
        // A daemon under load now and then drops a connection or ends it before its
        // answer: such a link is asked again (adding a link the queue holds is no error).
        QString detail;
        DaemonAnswer answer = DaemonAnswer::Unknown;
        // Example: Unreachable on the first run and Taken on the second stops after two runs;
        // three Unknown answers leave Unknown for the switch below.
        for (int attempt = 1; attempt <= kDaemonAttempts; ++attempt) {
            if (attempt > 1) {
                QThread::msleep(kDaemonRetryPauseMs);
            }
            const ChildRun run = runChild(
                amulecmd, target + QStringList{QStringLiteral("--command=add %1").arg(link)},
                environment, password.toUtf8() + '\n');
            // A failed start or a timeout ends the whole hand-off at once, without another run;
            // links already taken stay in accepted.
            if (!run.started) {
                outcome.error = QStringLiteral(u"无法启动 amulecmd：%1").arg(run.startError);
                return outcome;
            }
            if (!run.finished) {
                outcome.error = QStringLiteral(u"%1没有在 %2 秒内回答，链接没有交给它。")
                                    .arg(tool)
                                    .arg(kToolRunSeconds);
                return outcome;
            }
            answer = readDaemonAnswer(run.output, &detail);
            // Any definite answer, good or bad, ends the runs for this link.
            if (answer != DaemonAnswer::Unreachable && answer != DaemonAnswer::Unknown) {
                break;
            }
        }
        switch (answer) {
        case DaemonAnswer::Taken:
            outcome.accepted << link;
            continue;
        // A refused link is collected and the next link is tried; every later case returns,
        // keeping the links accepted so far.
        case DaemonAnswer::LinkRefused:
            refused << QStringLiteral(u"%1（%2）").arg(link, detail);
            continue;
        case DaemonAnswer::PasswordRefused:
            // refused marks that the daemon answered and said no, both here and for refused links
            // below.
            outcome.refused = true;
            outcome.error =
                QStringLiteral(u"%1拒绝了密码，请在“下载工具设置”中检查密码。").arg(tool);
            return outcome;
        case DaemonAnswer::NoPassword:
            outcome.error = QStringLiteral(u"没有%1的密码，请在“下载工具设置”中填写。").arg(tool);
            return outcome;
        case DaemonAnswer::Unreachable:
            outcome.error = QStringLiteral(u"无法连接%1，请检查它是否在运行、主机和端口是否正确"
                                           u"以及是否允许外部连接（%2）。")
                                .arg(tool, detail);
            return outcome;
        case DaemonAnswer::Unknown:
            outcome.error =
                QStringLiteral(u"无法理解 amulecmd 的回答（%1），不能确认%2收到了链接。")
                    .arg(detail, tool);
            return outcome;
        }
    }
    // Example: with two of three links refused, the error gives the count 2 and then each link
    // with its detail on a line of its own, while accepted still holds the third.
    if (!refused.isEmpty()) {
        outcome.refused = true;
        outcome.error = QStringLiteral(u"%1拒绝了 %2 个链接：\n%3")
                            .arg(tool)
                            .arg(refused.size())
                            .arg(refused.join(QLatin1Char('\n')));
    }
    return outcome;
}

HandOffOutcome handToOwnCommand(const DownloadToolChoice& choice, const QStringList& links)
{
    const QString tool = DownloadToolName(choice);
    HandOffOutcome outcome;
    // Checked here because HandOver calls this without ChoiceProblem; it also ensures
    // OwnCommandLine returns a program, so takeFirst below always has a first word.
    if (const std::optional<QString> problem = ChoiceProblem(choice)) {
        outcome.error = *problem;
        return outcome;
    }
    QStringList refused;
    for (const QString& link : links) {
        QStringList words = OwnCommandLine(choice.command, link);
        const QString program = words.takeFirst();
        const ChildRun run =
            runChild(program, words, QProcessEnvironment::systemEnvironment(), QByteArray());
        if (!run.started) {
            outcome.error = QStringLiteral(u"无法启动%1：%2").arg(tool, run.startError);
            return outcome;
        }
        if (!run.finished) {
            outcome.error =
                QStringLiteral(u"%1没有在 %2 秒内结束，已停止它；链接可能没有交给下载工具。")
                    .arg(tool)
                    .arg(kToolRunSeconds);
            return outcome;
        }
        // A non-zero exit code, or -1 for a crash, refuses only this link; the next link is still
        // tried.
        if (run.exitCode != 0) {
            const QString said = lastLine(run.output);
            // Example: link L, exit code 2 and the last line "no such file" give "L（退出码 2：no such
            // file）".
            refused << (said.isEmpty()
                            ? QStringLiteral(u"%1（退出码 %2）").arg(link).arg(run.exitCode)
                            : QStringLiteral(u"%1（退出码 %2：%3）")
                                  .arg(link)
                                  .arg(run.exitCode)
                                  .arg(said));
            continue;
        }
        outcome.accepted << link;
    }
    if (!refused.isEmpty()) {
        outcome.refused = true;
        outcome.error = QStringLiteral(u"%1没有接受 %2 个链接：\n%3")
                            .arg(tool)
                            .arg(refused.size())
                            .arg(refused.join(QLatin1Char('\n')));
    }
    return outcome;
}

} // namespace

QString LinkProblem(const QString& link)
{
    if (link.isEmpty()) {
        return QStringLiteral(u"没有可以交给下载工具的电驴链接。");
    }
    if (!link.startsWith(QLatin1String("ed2k://"), Qt::CaseInsensitive)) {
        return QStringLiteral(u"这不是电驴链接：%1").arg(link);
    }
    for (const QChar c : link) {
        // Any control character, such as a newline or a tab, refuses the link.
        if (c.category() == QChar::Other_Control) {
            // The link is shown simplified, so its own line breaks and tabs do not break up the
            // message.
            return QStringLiteral(u"电驴链接中有控制字符，不能交给下载工具：%1")
                .arg(link.simplified());
        }
    }
    // Empty text means the link can be handed over; HandOver tests isEmpty().
    return {};
}

HandOffOutcome HandOver(const DownloadToolChoice& choice, const QString& daemonPassword,
                        const QStringList& links)
{
    // With no links the outcome is empty, with no error and nothing accepted, and no tool is
    // touched.
    if (links.isEmpty()) {
        return {};
    }
    if (choice.kind == DownloadToolKind::Automatic) {
        return handToAgent(links); // the agent reads the links itself
    }
    // For the daemon and for an own command, one bad link refuses the whole list before any child
    // is started.
    for (const QString& link : links) {
        if (const QString problem = LinkProblem(link); !problem.isEmpty()) {
            return {{}, problem};
        }
    }
    switch (choice.kind) {
    case DownloadToolKind::AmuleDaemon:
        // The daemon's choice is checked here; handToOwnCommand checks its own choice.
        if (const std::optional<QString> problem = ChoiceProblem(choice)) {
            return {{}, *problem};
        }
        return handToDaemon(choice, daemonPassword, links);
    case DownloadToolKind::OwnCommand:
        return handToOwnCommand(choice, links);
    case DownloadToolKind::Automatic:
        break;
    }
    // Reached only when kind holds a value outside the three enumerators, since Automatic returned
    // above; such a choice goes to the agent.
    return handToAgent(links);
}

} // namespace zorvane::handoff
