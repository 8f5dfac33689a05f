// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/handoff/DownloadTool.h"

#include <memory>

#include <QProcess>
#include <QRegularExpression>

#include "core/common/ClientSettings.h"

namespace zorvane::handoff {

namespace {

// Keys inside the settings group; LoadDownloadToolChoice and SaveDownloadToolChoice must use the
// same names.
const QString kGroup = QStringLiteral("downloadTool");
const QString kKindKey = QStringLiteral("kind");
const QString kHostKey = QStringLiteral("host");
const QString kPortKey = QStringLiteral("port");
const QString kCommandKey = QStringLiteral("command");

struct KindName
{
    DownloadToolKind kind;
    const char* name;
};

// The word kept in the settings file for each kind; when loading, a word not in this table leaves
// the default, Automatic.
constexpr KindName kKindNames[] = {
    {DownloadToolKind::Automatic, "automatic"},
    {DownloadToolKind::AmuleDaemon, "amule-daemon"},
    {DownloadToolKind::OwnCommand, "command"},
};

constexpr int kMaxPort = 65535;

} // namespace

DownloadToolChoice LoadDownloadToolChoice()
{
    const std::unique_ptr<QSettings> settings = ClientSettings::open();
    settings->beginGroup(kGroup);
    DownloadToolChoice choice;
    const QString kind = settings->value(kKindKey).toString();
    // The loop does not stop at a match; the names are distinct, so at most one entry applies.
    for (const KindName& known : kKindNames) {
        if (kind == QLatin1String(known.name)) {
            choice.kind = known.kind;
        }
    }
    // A missing or blank host keeps the default, localhost.
    const QString host = settings->value(kHostKey).toString().trimmed();
    if (!host.isEmpty()) {
        choice.host = host;
    }
    bool ok = false;
    // A missing or non-numeric port, or one out of range such as 0 or 70000, keeps the default of
    // 4712.
    const int port = settings->value(kPortKey).toInt(&ok);
    if (ok && port >= 1 && port <= kMaxPort) {
        choice.port = port;
    }
    // The command is kept as written. Whether it names a program is checked only by ChoiceProblem.
    choice.command = settings->value(kCommandKey).toString();
    return choice;
}

bool SaveDownloadToolChoice(const DownloadToolChoice& choice)
{
    const std::unique_ptr<QSettings> settings = ClientSettings::open();
    settings->beginGroup(kGroup);
    for (const KindName& known : kKindNames) {
        if (known.kind == choice.kind) {
            settings->setValue(kKindKey, QLatin1String(known.name));
        }
    }
    // Host, port and command are written for every kind, so a change of kind does not drop the
    // values of the others.
    settings->setValue(kHostKey, choice.host.trimmed());
    settings->setValue(kPortKey, choice.port);
    settings->setValue(kCommandKey, choice.command);
    // The group is closed and the file synced before the status is read, so a failed write shows
    // up in the return value.
    settings->endGroup();
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QString DaemonPasswordKey(const DownloadToolChoice& choice)
{
    // Example: host " nas " and port 4712 give "nas:4712". The host is trimmed, as it is when the
    // daemon is reached, so stray blanks do not give one daemon two keys.
    return QStringLiteral("%1:%2").arg(choice.host.trimmed()).arg(choice.port);
}

QString DownloadToolName(const DownloadToolChoice& choice)
{
    switch (choice.kind) {
    case DownloadToolKind::AmuleDaemon:
        return QStringLiteral(u"aMule 守护进程 %1").arg(DaemonPasswordKey(choice));
    case DownloadToolKind::OwnCommand: {
        // Only the program word is named, so the arguments, and any %u in them, stay out of the
        // message.
        const QStringList words = QProcess::splitCommand(choice.command);
        return QStringLiteral(u"自定义命令 %1").arg(words.isEmpty() ? QString() : words.front());
    }
    case DownloadToolKind::Automatic:
        break;
    }
    return QStringLiteral(u"下载工具");
}

std::optional<QString> ChoiceProblem(const DownloadToolChoice& choice)
{
    switch (choice.kind) {
    case DownloadToolKind::AmuleDaemon: {
        // Allows letters, digits, "_", ".", ":", "-" and square brackets, enough for host names
        // and IPv4 or IPv6 addresses; blanks and any other character fail the match.
        static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9_.:\\[\\]-]+$"));
        const QString host = choice.host.trimmed();
        if (host.isEmpty()) {
            return QStringLiteral(u"请填写 aMule 守护进程所在的主机。");
        }
        if (host.startsWith(QLatin1Char('-')) || !hostForm.match(host).hasMatch()) {
            return QStringLiteral(u"主机名无效：%1").arg(host);
        }
        // Example: port 0 or 65536 is refused; 1 and 65535 pass.
        if (choice.port < 1 || choice.port > kMaxPort) {
            return QStringLiteral(u"端口必须在 1 到 65535 之间。");
        }
        return std::nullopt;
    }
    case DownloadToolKind::OwnCommand:
        // The command is split as OwnCommandLine splits it, so a command of only blanks gives no
        // words and so no program.
        if (const QStringList words = QProcess::splitCommand(choice.command); words.isEmpty()) {
            return QStringLiteral(u"请填写下载命令，用 %u 代表下载地址。");
        } else if (words.front().contains(QLatin1String("%u"))) {
            return QStringLiteral(u"%u 只能出现在命令的参数中，不能代替程序本身。");
        }
        return std::nullopt;
    case DownloadToolKind::Automatic:
        break;
    }
    return std::nullopt;
}

QStringList OwnCommandLine(const QString& command, const QString& link)
{
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty()) {
        return {};
    }
    // Records whether any argument took the link, which decides whether the link is appended.
    bool placed = false;
    for (qsizetype i = 1; i < words.size(); ++i) { // the program itself stays as written
        if (words[i].contains(QLatin1String("%u"))) {
            words[i].replace(QLatin1String("%u"), link);
            placed = true;
        }
    }
    // Example: "tool --add %u" with link L gives [tool, --add, L]; "tool --add" gives the same
    // list, because L is appended as the last word.
    if (!placed) {
        words << link;
    }
    return words;
}

} // namespace zorvane::handoff
