// SPDX-License-Identifier: GPL-3.0-or-later
// The automation layer (ProgID registry, late-bound calls) and the Thunder agent's
// hand-over of ed2k links to the installed download manager.

#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/Automation.h"
#include "core/platform/ThunderAgent.h"

using namespace zorvane::platform;

namespace {

// Tests the automation registry, where a ProgID is registered with a factory and CreateOleObject
// either builds a new object per call or throws AutomationError. It also tests ThunderAgent, which
// collects ed2k links through late-bound AddTask calls and hands them over on CommitTasks.
// FakePath swaps PATH for a temporary folder, so each test decides which of the ed2k command,
// xdg-mime and xdg-open exist, and recorder scripts write their arguments to files that the test
// reads back. errorOf turns an AutomationError into its text, so every expected failure is a
// string comparison. cleanup unregisters the ProgID after each test so a registration does not
// carry into the next.
const QString kProgId = QString::fromLatin1(kThunderAgentProgId);
// Exact text expected both from creating an agent when no download manager is found and from
// committing without one.
const QString kMissingManager = QStringLiteral(
    "没有找到电驴下载工具。请安装 aMule（提供 ed2k 命令）或其他能打开 ed2k 链接的下载工具。");

/// The argument list the main window passes to AddTask.
QVariantList addTaskArgs(const QString& link)
{
    // Eight arguments: the link, four empty strings, then qint8, qint32 and qint8 values whose Qt
    // types are checked below to survive the late-bound call.
    return {link,
            QString(),
            QString(),
            QString(),
            QString(),
            QVariant::fromValue(qint8(-1)),
            QVariant::fromValue(qint32(0)),
            QVariant::fromValue(qint8(-1))};
}

// Returns the message of an AutomationError thrown by call, or an empty string if call returns
// normally; any other exception passes through, so an unexpected error kind fails the test instead
// of matching.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

/// Records every call made on any of its instances.
struct Call
{
    QString method;
    QVariantList args;
};

class RecordingAgent final : public AutomationObject
{
public:
    // The agent keeps a reference to a vector owned by the test, which must outlive every agent
    // built with it.
    explicit RecordingAgent(std::vector<Call>& calls) : m_calls(calls) {}
    void Invoke(const QString& method, const QVariantList& args) override
    {
        m_calls.push_back({method, args});
    }

private:
    std::vector<Call>& m_calls;
};

/// A folder that replaces PATH while it lives, holding fake programs.
class FakePath
{
public:
    // m_dir is declared before m_oldPath, so the folder exists when the constructor body points
    // PATH at it; the old value is saved first and restored by the destructor, so programs are
    // looked up only in the fake folder while this lives.
    FakePath() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit()); }
    ~FakePath() { qputenv("PATH", m_oldPath); }
    FakePath(const FakePath&) = delete;
    FakePath& operator=(const FakePath&) = delete;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    /// Adds an executable shell script `name` with `body` (no shebang needed).
    void addScript(const QString& name, const QString& body) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Owner-only read, write and execute bits make the script runnable by name from PATH.
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    /// A fake program that writes its arguments, NUL-terminated, to <name>.<pid>.args.
    void addRecorder(const QString& name) const
    {
        const QString out = path(name);
        // Each run writes to a file named after the script and its process id ($$), e.g.
        // <dir>/ed2k.<pid>.args, so repeated runs do not overwrite each other; writing to .tmp
        // first and renaming means a partly written file never matches the .args pattern in
        // recorded().
        addScript(name, QStringLiteral("out=\"%1.$$.args\"\n"
                                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done"
                                       " > \"$out.tmp\"\n/bin/mv \"$out.tmp\" \"$out\"")
                            .arg(out));
    }

    /// Argument lists recorded for `name`, one per run.
    QList<QStringList> recorded(const QString& name) const
    {
        QList<QStringList> runs;
        const QDir dir(m_dir.path());
        for (const QString& file :
             dir.entryList({name + QStringLiteral(".*.args")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            // A file that cannot be opened is skipped rather than counted as a run.
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            QStringList args;
            const QList<QByteArray> parts = f.readAll().split('\0');
            // Each argument ends in a NUL, so split leaves one empty piece after the last, and i +
            // 1 < size drops it: "a\0b\0" splits into a, b and "" and yields {a, b}.
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                args << QString::fromUtf8(parts[i]);
            }
            runs << args;
        }
        return runs;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

/// Puts aMule's `ed2k` command and/or an `xdg-mime` that answers `xdgMimeAnswer` for
/// the ed2k scheme on the fake PATH (no xdg-mime at all when the answer is null).
void installHandlers(const FakePath& fake, bool amule, const QString& xdgMimeAnswer)
{
    if (amule) {
        fake.addRecorder(QStringLiteral("ed2k"));
    }
    // A null answer leaves xdg-mime out entirely, while an empty non-null answer installs one that
    // prints only an empty line, so two ways of having no handler are covered.
    if (!xdgMimeAnswer.isNull()) {
        fake.addScript(QStringLiteral("xdg-mime"),
                       QStringLiteral("[ \"$*\" = \"query default x-scheme-handler/ed2k\" ]"
                                      " && printf '%s\\n' '%1'\nexit 0")
                           .arg(xdgMimeAnswer));
    }
}

} // namespace

class TestAutomation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { UnregisterAutomationClass(kProgId); }

    void unregisteredClassFails_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::newRow("thunder") << kProgId;
        QTest::newRow("other") << "Word.Application";
        QTest::newRow("empty") << "";
    }

    void unregisteredClassFails()
    {
        QFETCH(QString, progId);
        // The message names the ProgID as given, so the empty row expects "Class not registered
        // ()".
        QCOMPARE(errorOf([&] { CreateOleObject(progId); }),
                 QStringLiteral("Class not registered (%1)").arg(progId));
    }

    void registeredClassReceivesLateBoundCalls()
    {
        std::vector<Call> calls;
        int created = 0;
        // The factory counts its calls, so the count shows how many objects CreateOleObject built.
        RegisterAutomationClass(kProgId, [&] {
            ++created;
            return std::make_unique<RecordingAgent>(calls);
        });
        const QString link =
            QStringLiteral("ed2k://|file|a.avi|10|0123456789ABCDEF0123456789ABCDEF|/");
        {
            // The agent lives only in this block; the calls recorded through it stay in calls
            // after it is gone.
            const auto agent = CreateOleObject(kProgId);
            agent->Invoke(QStringLiteral("AddTask"), addTaskArgs(link));
            agent->Invoke(QStringLiteral("CommitTasks"), {});
        }
        // The result is dropped at once, since only the factory call matters here.
        CreateOleObject(kProgId);
        QCOMPARE(created, 2); // a new object per creation

        QCOMPARE(calls.size(), std::size_t{2});
        QCOMPARE(calls[0].method, QStringLiteral("AddTask"));
        QCOMPARE(calls[0].args, addTaskArgs(link));
        // The metatypes are checked apart from the list comparison, so the exact qint8 and qint32
        // types are pinned down.
        QCOMPARE(calls[0].args[5].metaType(), QMetaType::fromType<qint8>());
        QCOMPARE(calls[0].args[6].metaType(), QMetaType::fromType<qint32>());
        QCOMPARE(calls[1].method, QStringLiteral("CommitTasks"));
        QVERIFY(calls[1].args.isEmpty());

        UnregisterAutomationClass(kProgId);
        // After unregistering, creation fails with the same message as for a class that was never
        // registered.
        QCOMPARE(errorOf([] { CreateOleObject(kProgId); }),
                 QStringLiteral("Class not registered (ThunderAgent.Agent.1)"));
    }

    void agentRejectsBadCalls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("error");
        // Each row expects Invoke to throw the given text; the link rows reject an empty link, a
        // non-ed2k address and text that could be read as a program option.
        QTest::newRow("unknown method")
            << "Navigate" << QVariantList{} << "下载工具不支持“Navigate”操作。";
        QTest::newRow("too few arguments")
            << "AddTask" << QVariantList{QStringLiteral("ed2k://|file|a|1|A|/")}
            << "交给下载工具的参数个数不对（AddTask）。";
        QTest::newRow("empty link")
            << "AddTask" << addTaskArgs(QString()) << "没有可以交给下载工具的电驴链接。";
        QTest::newRow("web address") << "AddTask" << addTaskArgs("http://example.com/x.exe")
                                     << "这不是电驴链接：http://example.com/x.exe";
        QTest::newRow("option-like text")
            << "AddTask" << addTaskArgs("--help") << "这不是电驴链接：--help";
        QTest::newRow("commit with arguments")
            << "CommitTasks" << QVariantList{1} << "交给下载工具的参数个数不对（CommitTasks）。";
    }

    void agentRejectsBadCalls()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(QString, error);
        ThunderAgent agent;
        QCOMPARE(errorOf([&] { agent.Invoke(method, args); }), error);
        // A rejected call must not add anything to the agent's pending list.
        QVERIFY(agent.pendingLinks().isEmpty());
    }

    void agentMethodNamesIgnoreCase()
    {
        ThunderAgent agent;
        // The method name matches regardless of case, and the link is kept exactly as given,
        // upper-case scheme included.
        agent.Invoke(QStringLiteral("addtask"), addTaskArgs("ED2K://|file|a|1|A|/"));
        QCOMPARE(agent.pendingLinks(), QStringList{QStringLiteral("ED2K://|file|a|1|A|/")});
    }

    void registrationFollowsInstalledHandler_data()
    {
        QTest::addColumn<bool>("amule");
        QTest::addColumn<QString>("xdgMimeAnswer"); // no xdg-mime at all when null
        QTest::addColumn<bool>("registered");
        // Four cases: no tools, an xdg-mime that names no handler, one that names a handler, and
        // the ed2k command alone; only the last two count as a download manager being installed.
        QTest::newRow("nothing installed") << false << QString() << false;
        QTest::newRow("xdg-mime without handler") << false << QString("") << false;
        QTest::newRow("xdg-mime with handler") << false << QString("amule.desktop") << true;
        QTest::newRow("aMule ed2k command") << true << QString() << true;
    }

    void registrationFollowsInstalledHandler()
    {
        QFETCH(bool, amule);
        QFETCH(QString, xdgMimeAnswer);
        QFETCH(bool, registered);
        const FakePath fake;
        installHandlers(fake, amule, xdgMimeAnswer);
        // RegisterThunderAgent reports whether it found a handler, and CreateOleObject must then
        // succeed exactly when registration was reported.
        QCOMPARE(RegisterThunderAgent(), registered);
        const QString error = errorOf([] { CreateOleObject(kProgId); });
        QCOMPARE(error.isEmpty(), registered);
        if (!registered) {
            QCOMPARE(error, QStringLiteral("Class not registered (ThunderAgent.Agent.1)"));
        }
        // What the window shows: what is missing and what to install, in Chinese.
        const QString shown = errorOf([] { CreateThunderAgent(); });
        // Unlike CreateOleObject, CreateThunderAgent reports the missing download manager itself
        // rather than an unregistered class.
        QCOMPARE(shown.isEmpty(), registered);
        if (!registered) {
            QCOMPARE(shown, kMissingManager);
        }
    }

    // Registered at start without looking for a handler; the look-up happens when an agent
    // is created, with the same outcome as registering after the look-up.
    void onDemandRegistrationChecksAtCreation_data() { registrationFollowsInstalledHandler_data(); }

    void onDemandRegistrationChecksAtCreation()
    {
        QFETCH(bool, amule);
        QFETCH(QString, xdgMimeAnswer);
        QFETCH(bool, registered);
        const FakePath fake;
        // Registration happens before any tool is on the fake PATH; installing the tools
        // afterwards shows the look-up is made when an agent is created.
        RegisterThunderAgentOnDemand();
        installHandlers(fake, amule, xdgMimeAnswer);
        // Both creation routes must give the same outcome, and here even a failing CreateOleObject
        // reports the missing download manager.
        for (const auto& create : {std::function<void()>([] { CreateOleObject(kProgId); }),
                                   std::function<void()>([] { CreateThunderAgent(); })}) {
            const QString error = errorOf(create);
            QCOMPARE(error.isEmpty(), registered);
            if (!registered) {
                QCOMPARE(error, kMissingManager);
            }
        }
    }

    void commitHandsLinksToAmuleOneArgumentEach()
    {
        const FakePath fake;
        // A recorder named ed2k stands in for the command, so registration finds a handler.
        fake.addRecorder(QStringLiteral("ed2k"));
        QVERIFY(RegisterThunderAgent());
        // Blanks and shell syntax must reach the program untouched, never run.
        const QStringList links{
            QStringLiteral(
                "ed2k://|file|电影 第一集.mkv|734003200|0123456789ABCDEF0123456789ABCDEF|/"),
            QStringLiteral("ed2k://|file|a;touch %1 $(touch %1)|1|A|/").arg(fake.path("pwned"))};
        const auto agent = CreateOleObject(kProgId);
        for (const QString& link : links) {
            agent->Invoke(QStringLiteral("AddTask"), addTaskArgs(link));
        }
        agent->Invoke(QStringLiteral("CommitTasks"), {});
        // The commit empties the pending list; the reference dynamic_cast throws std::bad_cast if
        // the registered factory did not build a ThunderAgent.
        QVERIFY(dynamic_cast<ThunderAgent&>(*agent).pendingLinks().isEmpty());

        // The test waits for the record to appear; exactly one run shows that all links go to a
        // single invocation, each as its own argument and in the order added.
        QTRY_COMPARE(fake.recorded(QStringLiteral("ed2k")).size(), 1);
        QCOMPARE(fake.recorded(QStringLiteral("ed2k")).front(), links);
        // This marker file would exist only if a shell had run the link's embedded commands.
        QVERIFY(!QFile::exists(fake.path("pwned")));
    }

    // The command's answer counts: a refusal is an error naming the tool and what it said.
    void commitReportsAmuleRefusal()
    {
        const FakePath fake;
        // The fake command prints a message to stdout and the link to stderr, then exits 1; the
        // expected error names the exit code and joins both outputs with a space.
        fake.addScript(QStringLiteral("ed2k"),
                       QStringLiteral("echo 'Bad parameter value:'; echo \"$1\" >&2; exit 1"));
        QVERIFY(RegisterThunderAgent());
        const auto agent = CreateOleObject(kProgId);
        agent->Invoke(QStringLiteral("AddTask"), addTaskArgs("ed2k://|file|x|/"));
        QCOMPARE(errorOf([&] { agent->Invoke(QStringLiteral("CommitTasks"), {}); }),
                 QStringLiteral(u"aMule 的 ed2k 命令没有接受链接（退出码 1）："
                                u"Bad parameter value: ed2k://|file|x|/"));
    }

    void commitFallsBackToXdgOpenPerLink()
    {
        const FakePath fake;
        // This xdg-mime answers any query with a handler name, and no ed2k command exists, so the
        // commit has to go through xdg-open.
        fake.addScript(QStringLiteral("xdg-mime"), QStringLiteral("echo amule.desktop"));
        fake.addRecorder(QStringLiteral("xdg-open"));
        QVERIFY(RegisterThunderAgent());
        const QStringList links{QStringLiteral("ed2k://|file|one.avi|1|A|/"),
                                QStringLiteral("ed2k://|file|two three.avi|2|B|/")};
        const auto agent = CreateOleObject(kProgId);
        for (const QString& link : links) {
            agent->Invoke(QStringLiteral("AddTask"), addTaskArgs(link));
        }
        agent->Invoke(QStringLiteral("CommitTasks"), {});

        // Expects one xdg-open run per link, each with the link as its only argument; the runs are
        // sorted before comparing because the record files are listed by a name that carries a
        // process id, not the order of calls.
        QTRY_COMPARE(fake.recorded(QStringLiteral("xdg-open")).size(), 2);
        QStringList opened;
        for (const QStringList& run : fake.recorded(QStringLiteral("xdg-open"))) {
            QCOMPARE(run.size(), 1);
            opened << run.front();
        }
        opened.sort();
        QCOMPARE(opened, links);
    }

    void commitWithoutHandlerFails()
    {
        // The agent is built and filled before PATH is emptied, so the missing manager shows up
        // only at commit.
        ThunderAgent agent;
        agent.Invoke(QStringLiteral("AddTask"), addTaskArgs("ed2k://|file|a|1|A|/"));
        const FakePath empty;
        QCOMPARE(errorOf([&] { agent.Invoke(QStringLiteral("CommitTasks"), {}); }),
                 kMissingManager);
    }
};

QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
