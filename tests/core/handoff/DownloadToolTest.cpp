// SPDX-License-Identifier: GPL-3.0-or-later
// The download tool choice and what it runs: the settings file round trip, the checks
// of a choice, the user's own command split without a shell (a link stays one argument
// whatever it holds), and own commands run for real: what they take counts as sent,
// what they refuse does not.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/handoff/HandOver.h"
#include "support/QtPrinters.h"

using namespace zorvane::handoff;

namespace {

/// The client's settings in a folder of the test's own.
class ConfigFolder
{
public:
    // Points XDG_CONFIG_HOME at a fresh temporary directory for this object's lifetime; m_dir is
    // already built when the body runs.
    ConfigFolder() : m_old(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    // The earlier value comes back on destruction.
    ~ConfigFolder() { qputenv("XDG_CONFIG_HOME", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST(DownloadToolChoice, SettingsKeepTheChoiceButNoPassword)
{
    const ConfigFolder folder;
    // An empty config folder loads as a default-constructed choice.
    EXPECT_EQ(LoadDownloadToolChoice(), DownloadToolChoice{}); // automatic when nothing is kept
    // Each choice is saved and loaded back equal, covering all three kinds, a non-default port and
    // a command with quotes and %u.
    const std::vector<DownloadToolChoice> choices{
        {DownloadToolKind::AmuleDaemon, QStringLiteral("nas.local"), 14712, QString()},
        {DownloadToolKind::OwnCommand, QStringLiteral("localhost"), 4712,
         QStringLiteral("\"/opt/my tool/add\" --link=%u")},
        {DownloadToolKind::Automatic, QStringLiteral("localhost"), 4712, QString()},
    };
    for (const DownloadToolChoice& choice : choices) {
        ASSERT_TRUE(SaveDownloadToolChoice(choice));
        EXPECT_EQ(LoadDownloadToolChoice(), choice);
    }
    // A damaged file gives the automatic choice and the default port, never a crash.
    QFile file(folder.path() + QStringLiteral("/zorvane/zorvane.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An unknown kind, a port above 65535 and an empty host.
    file.write("[downloadTool]\nkind=teleport\nport=99999\nhost=\n");
    file.close();
    EXPECT_EQ(LoadDownloadToolChoice(), DownloadToolChoice{});
}

TEST(DownloadToolChoice, ProblemsAreNamed)
{
    struct Case
    {
        DownloadToolChoice choice;
        QString problem; ///< empty: usable
    };
    using K = DownloadToolKind;
    // An empty problem means ChoiceProblem returns no value. The cases show that host and port
    // count only for the daemon kind and the command only for the own-command kind; a host
    // starting with '-' or holding a blank fails; ports 0 and 65536 fail; %u in the program word
    // fails.
    const std::vector<Case> cases{
        {{K::Automatic, QString(), 0, QString()}, {}},
        {{K::AmuleDaemon, QStringLiteral("192.168.1.5"), 4712, {}}, {}},
        {{K::AmuleDaemon, QStringLiteral("[::1]"), 1, {}}, {}},
        {{K::AmuleDaemon, QStringLiteral("  "), 4712, {}},
         QStringLiteral(u"请填写 aMule 守护进程所在的主机。")},
        {{K::AmuleDaemon, QStringLiteral("-evil"), 4712, {}}, QStringLiteral(u"主机名无效：-evil")},
        {{K::AmuleDaemon, QStringLiteral("a b"), 4712, {}}, QStringLiteral(u"主机名无效：a b")},
        {{K::AmuleDaemon, QStringLiteral("nas"), 65536, {}},
         QStringLiteral(u"端口必须在 1 到 65535 之间。")},
        {{K::AmuleDaemon, QStringLiteral("nas"), 0, {}},
         QStringLiteral(u"端口必须在 1 到 65535 之间。")},
        {{K::OwnCommand, {}, 0, QStringLiteral("  ")},
         QStringLiteral(u"请填写下载命令，用 %u 代表下载地址。")},
        {{K::OwnCommand, {}, 0, QStringLiteral("%u --x")},
         QStringLiteral(u"%u 只能出现在命令的参数中，不能代替程序本身。")},
        {{K::OwnCommand, {}, 0, QStringLiteral("tool %u")}, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.choice.host.toStdString() + each.choice.command.toStdString());
        // value_or turns "no problem" into an empty string, so both outcomes compare against one
        // field.
        EXPECT_EQ(ChoiceProblem(each.choice).value_or(QString()), each.problem);
    }
}

TEST(DownloadToolChoice, OwnCommandKeepsTheLinkOneArgument)
{
    // The link holds blanks, shell characters, quotes and "%u" itself, all of which must come
    // through as one literal argument without being expanded again.
    const QString link = QStringLiteral("ed2k://|file|a b;rm -rf ~ $(x) \"q\" %u.avi|1|A|/");
    struct Case
    {
        QString command;
        QStringList words;
    };
    // Cases: without %u the link is appended as the last word; double quotes group and are
    // removed; %u inside a word is replaced in place; single quotes do not group, so 'a b' splits
    // into two words; a blank command gives no words at all.
    const std::vector<Case> cases{
        {QStringLiteral("tool %u"), {QStringLiteral("tool"), link}},
        {QStringLiteral("tool"), {QStringLiteral("tool"), link}},
        {QStringLiteral("\"/opt/my tool/add\" --link=%u -q"),
         {QStringLiteral("/opt/my tool/add"), QStringLiteral("--link=") + link,
          QStringLiteral("-q")}},
        {QStringLiteral("tool \"%u;echo\" %u"),
         {QStringLiteral("tool"), link + QStringLiteral(";echo"), link}},
        {QStringLiteral("tool 'a b'"),
         {QStringLiteral("tool"), QStringLiteral("'a"), QStringLiteral("b'"), link}},
        {QStringLiteral("  "), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.command.toStdString());
        EXPECT_EQ(OwnCommandLine(each.command, link), each.words);
    }
}

/// A folder with a program that writes its arguments to a file per run and ends with
/// status 3 for links whose name holds "refuse".
class OwnTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blank in the script name forces the command to quote the program path.
        QFile script(m_dir.filePath(QStringLiteral("add link")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script exits 3 when its second argument (the link after --link) contains "refuse";
        // otherwise it counts the existing run files and writes its arguments, each ending in NUL,
        // to the next one: run0, run1 and so on.
        script.write(
            "#!/bin/sh\n"
            "case \"$2\" in *refuse*) echo \"no thanks\" >&2; exit 3;; esac\n"
            "n=$(ls \"$(dirname \"$0\")\" | grep -c '^run')\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/run$n\"\n");
        script.close();
        // Owner-executable, so the script can be started directly.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    DownloadToolChoice choice() const
    {
        // The path is quoted because of the blank, and the link follows --link as its own
        // argument.
        return {DownloadToolKind::OwnCommand,
                {},
                0,
                QStringLiteral("\"%1\" --link %u").arg(m_dir.filePath(QStringLiteral("add link")))};
    }

    /// The arguments of every run, in order.
    QList<QStringList> runs() const
    {
        QList<QStringList> all;
        // Reads run0, run1 and on until the first missing file; numbering has no gaps because each
        // run counts the files before it.
        for (int n = 0;; ++n) {
            QFile file(m_dir.filePath(QStringLiteral("run%1").arg(n)));
            if (!file.open(QIODevice::ReadOnly)) {
                return all;
            }
            // Each argument ends in NUL, so the split leaves an empty trailing element, which is
            // dropped next.
            QStringList words = QString::fromUtf8(file.readAll()).split(QChar(0));
            words.removeLast();
            all << words;
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(OwnTool, TakenLinksAreSentAndRefusedOnesAreNamed)
{
    const QString plain =
        QStringLiteral("ed2k://|file|电影 第一集.mkv|734003200|0123456789ABCDEF0123456789ABCDEF|/");
    const QString shelly = QStringLiteral("ed2k://|file|a;touch %1 $(touch %1)|1|A|/")
                               .arg(m_dir.filePath(QStringLiteral("pwned")));
    const QString refused = QStringLiteral("ed2k://|file|please refuse.avi|2|B|/");

    // The refused link sits between two taken ones, so the test checks that a refusal does not
    // stop later links.
    const HandOffOutcome outcome = HandOver(choice(), QString(), {plain, refused, shelly});

    EXPECT_EQ(outcome.accepted, (QStringList{plain, shelly}));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral(u"自定义命令 %1没有接受 1 个链接")
                                           .arg(m_dir.filePath(QStringLiteral("add link")))))
        << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(refused + QStringLiteral(u"（退出码 3：no thanks）")))
        << outcome.error.toStdString();
    EXPECT_EQ(runs(), (QList<QStringList>{{QStringLiteral("--link"), plain},
                                          {QStringLiteral("--link"), shelly}}));
    // A "pwned" file would appear only if a shell had read the ; or $(...) in the link.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

TEST_F(OwnTool, NothingRunsForBadLinksOrAMissingProgram)
{
    struct Case
    {
        const char* what;
        DownloadToolChoice choice;
        QStringList links;
        QString error;
    };
    const DownloadToolChoice missing{
        DownloadToolKind::OwnCommand, {}, 0, m_dir.filePath(QStringLiteral("no-such-tool"))};
    // Each case fails before any program starts: a web address, option-like text, a link with a
    // line break (shown as a blank in the message), and a program path that does not exist.
    const std::vector<Case> cases{
        {"web address",
         choice(),
         {QStringLiteral("http://x/y")},
         QStringLiteral(u"这不是电驴链接：http://x/y")},
        {"option-like text",
         choice(),
         {QStringLiteral("--help")},
         QStringLiteral(u"这不是电驴链接：--help")},
        {"line break in a link",
         choice(),
         {QStringLiteral("ed2k://|file|a\nb|1|A|/")},
         QStringLiteral(u"电驴链接中有控制字符，不能交给下载工具：ed2k://|file|a b|1|A|/")},
        {"missing program",
         missing,
         {QStringLiteral("ed2k://|file|a|1|A|/")},
         QStringLiteral(u"无法启动自定义命令 %1：").arg(missing.command)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const HandOffOutcome outcome = HandOver(each.choice, QString(), each.links);
        EXPECT_TRUE(outcome.accepted.isEmpty());
        EXPECT_TRUE(outcome.error.startsWith(each.error)) << outcome.error.toStdString();
    }
    // No run file exists, so the script never ran.
    EXPECT_TRUE(runs().isEmpty());
}

TEST(DaemonHandOff, RefusedBeforeAnyConnection)
{
    const DownloadToolChoice daemon{DownloadToolKind::AmuleDaemon, QStringLiteral("nas"), 4712, {}};
    const QStringList link{QStringLiteral("ed2k://|file|a|1|A|/")};
    // With an empty password, HandOver refuses before any connection.
    EXPECT_EQ(HandOver(daemon, QString(), link).error,
              QStringLiteral(u"没有aMule 守护进程 nas:4712的密码，请在“下载工具设置”中填写。"));
    // A password with a line break is refused as well.
    EXPECT_EQ(HandOver(daemon, QStringLiteral("a\nb"), link).error,
              QStringLiteral(u"aMule 守护进程 nas:4712的密码不能含有换行。"));
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir empty;
    // With PATH holding only an empty folder, amulecmd is not found, so the hand-off stops with an
    // install hint.
    qputenv("PATH", empty.path().toUtf8());
    EXPECT_EQ(
        HandOver(daemon, QStringLiteral("pw"), link).error,
        QStringLiteral(
            u"没有找到 amulecmd，无法把链接交给aMule 守护进程 nas:4712。请安装 amule-utils。"));
    // PATH is restored so later tests find their programs.
    qputenv("PATH", path);
}

} // namespace
