// SPDX-License-Identifier: GPL-3.0-or-later
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/LogFile.h"
#include "core/platform/ProgramFolder.h"
#include "support/QtPrinters.h"

namespace {

/// The lines of one log file, each of which must end with CR LF.
QList<QByteArray> linesOf(const QString& path)
{
    // A missing or unreadable file gives an empty list, so a comparison against expected lines
    // fails instead of reading nothing silently.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Splitting on LF leaves one element after the last terminator: "a\r\nb\r\n" splits into
    // "a\r", "b\r" and "", and that empty last element shows the file ended with a line break.
    QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "a line without CR LF at the end";
    lines.removeLast();
    // Each remaining line must still hold the CR before its LF; chop(1) removes it, so callers
    // compare bare text.
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        line.chop(1);
    }
    return lines;
}

// Each test gets a fresh temporary directory, and m_path names a day folder and minute file that
// do not exist yet, so append has to create the folder itself.
class LogFileTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Members initialise in declaration order, so m_dir exists before its path is read here.
    QString m_path = m_dir.path() + QStringLiteral("/2012-04-12/E1_2012-04-12 15-30.log");
};

TEST_F(LogFileTest, NamesTheDayFolderAndTheMinuteFile)
{
    // The folder date and the file's timestamp are separate arguments, and seconds are dropped:
    // 15:30:59 lands in the 15-30 file.
    const QDate date(2012, 4, 12);
    EXPECT_EQ(LogFile::path(QStringLiteral("/p/Log"), QStringLiteral("E1"), date,
                            QDateTime(date, QTime(15, 30, 59))),
              QStringLiteral("/p/Log/2012-04-12/E1_2012-04-12 15-30.log"));
    // the folder's date and the file's date are read apart: at midnight they may differ
    EXPECT_EQ(LogFile::path(QStringLiteral("/p/Log"), QStringLiteral("E1"), date,
                            QDateTime(QDate(2012, 4, 13), QTime(0, 0))),
              QStringLiteral("/p/Log/2012-04-12/E1_2012-04-13 00-00.log"));
    // Months, days, hours and minutes are zero-padded: January 2 at 9:05 gives 2012-01-02 and
    // 09-05.
    EXPECT_EQ(LogFile::path(QStringLiteral("/p/Log"), QStringLiteral("E1"), QDate(2012, 1, 2),
                            QDateTime(QDate(2012, 1, 2), QTime(9, 5))),
              QStringLiteral("/p/Log/2012-01-02/E1_2012-01-02 09-05.log"));
}

TEST_F(LogFileTest, TwoLinesOfOneMinuteAreTwoLinesOfOneFile)
{
    // Both appends name the same minute file, so the second must add to it rather than replace it.
    ASSERT_TRUE(LogFile::append(m_path, "first failure"));
    // Bytes from 0x80 upward pass through unchanged, and each call ends its line with CR LF, as
    // the exact byte comparison below shows.
    ASSERT_TRUE(LogFile::append(m_path, QByteArray("second \xB4\xED\xCE\xF3")));

    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first failure\r\nsecond \xB4\xED\xCE\xF3\r\n"));
}

TEST_F(LogFileTest, NoLineIsLostWhenThreadsLogAtOnce)
{
    // 8 threads of 50 lines each must leave exactly 400 lines.
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each line "t-i" is unique across all threads, so a torn or interleaved write shows up as
        // a wrong count or a duplicate.
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                LogFile::append(m_path, QByteArray::number(t) + '-' + QByteArray::number(i));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    QList<QByteArray> lines = linesOf(m_path);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // After sorting, adjacent_find returns end only when no two neighbouring lines are equal, that
    // is, when every line is distinct.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
}

TEST_F(LogFileTest, NoLineIsLostWhenProcessesLogAtOnce)
{
    constexpr int kLines = 300;
    // Two processes append to one file at once, so whatever keeps lines whole must work across
    // processes, not only across threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Both processes run the same loop, and this prefix tells their lines apart.
    const QByteArray who = child == 0 ? "child" : "parent";
    for (int i = 0; i < kLines; ++i) {
        LogFile::append(m_path, who + QByteArray::number(i));
    }
    // The child leaves with _exit, so it runs no exit handlers and no further tests.
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    // Reading waits for the child, so all 600 lines are in place.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const QList<QByteArray> lines = linesOf(m_path);
    EXPECT_EQ(lines.size(), 2 * kLines);
    // Exactly 300 lines come from the child, which leaves 300 for the parent.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& l) { return l.startsWith("child"); }),
              kLines);
}

// Text from outside (a status line, a server message) never breaks the log apart: every
// byte below 0x20 and 0x7F becomes a blank, so each call writes exactly one line.
struct OneLineCase
{
    // Names the case in test output and in the instantiated test name.
    const char* name;
    // The text handed to append.
    QByteArray line;
    // What the file must hold for that text, without its CR LF.
    QByteArray written;
};

// Only the name is printed, so failure messages do not echo raw control bytes.
void PrintTo(const OneLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogLineIsOneLine : public LogFileTest, public ::testing::WithParamInterface<OneLineCase>
{};

TEST_P(LogLineIsOneLine, ControlBytesBecomeBlanks)
{
    // Appending "next" afterwards shows where the case line ended: an LF left inside it would
    // produce three lines instead of two.
    ASSERT_TRUE(LogFile::append(m_path, GetParam().line));
    ASSERT_TRUE(LogFile::append(m_path, "next"));
    EXPECT_EQ(linesOf(m_path), (QList<QByteArray>{GetParam().written, "next"}));
}

// The generator names each test after its case, so a failure reads as, for instance,
// Cases/LogLineIsOneLine.ControlBytesBecomeBlanks/LineBreaks; in that case CR and LF each turn
// into a blank, so "\r\n" becomes two blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineIsOneLine,
    ::testing::Values(OneLineCase{"Plain", "HTTP 404 Not Found", "HTTP 404 Not Found"},
                      OneLineCase{"LineBreaks", "HTTP 500 a\r\nE1 forged line\nmore",
                                  "HTTP 500 a  E1 forged line more"},
                      OneLineCase{"BareCarriageReturn", "ok\rforged", "ok forged"},
                      OneLineCase{"TerminalEscape", "red \x1b[31mtext\x1b[0m", "red  [31mtext [0m"},
                      OneLineCase{"TabAndDelete", "a\tb\x7f", "a b "},
                      OneLineCase{"NulByte", QByteArray("a\0b", 3), "a b"},
                      OneLineCase{"AllControlBytes", QByteArray("\x01\x02\x03\x1f"), "    "},
                      // Code page 936 text keeps its bytes: none of them is below 0x20 or 0x7F.
                      OneLineCase{"ChineseBytes", "\xd5\xd2\xb5\xbd", "\xd5\xd2\xb5\xbd"},
                      OneLineCase{"HighBytes", "\x80\xff\xa0", "\x80\xff\xa0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, UnwritablePlaceLosesTheLineQuietly)
{
    // A regular file takes the day folder's name, so the folder cannot be created.
    QFile blocker(m_dir.path() + QStringLiteral("/2012-04-12"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The failure shows only as a false return, with no exception and no abort.
    EXPECT_FALSE(LogFile::append(m_path, "lost"));
}

TEST(LogFolder, BesideTheProgramOrInTheStateFolder)
{
    const QTemporaryDir program;
    // A program folder that can take the log gets it beside itself, in Log.
    EXPECT_EQ(LogFile::folderFor(program.path()), program.path() + QStringLiteral("/Log"));

    // a program folder that cannot take the log (here: one that does not exist)
    const QString nowhere = program.path() + QStringLiteral("/missing");
    // isNull tells an unset variable from an empty one, so the end of the test can restore exactly
    // the earlier state.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/state-test");
    // When the program folder cannot take the log, folderFor falls back to
    // $XDG_STATE_HOME/zorvane/Log.
    EXPECT_EQ(LogFile::folderFor(nowhere), QStringLiteral("/var/state-test/zorvane/Log"));
    qunsetenv("XDG_STATE_HOME");
    // With XDG_STATE_HOME unset, the fallback becomes $HOME/.local/state/zorvane/Log.
    EXPECT_EQ(LogFile::folderFor(nowhere),
              QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.local/state/zorvane/Log"));
    // an installed program, also when the folder is writable (root)
    qputenv("XDG_STATE_HOME", "/var/state-test");
    // These system paths always use the state folder, whether or not they are writable.
    for (const char* installed : {"/usr/bin", "/usr/local/bin", "/usr"}) {
        EXPECT_EQ(LogFile::folderFor(QString::fromLatin1(installed)),
                  QStringLiteral("/var/state-test/zorvane/Log"))
            << installed;
    }
    // An ordinary writable folder still wins over a set XDG_STATE_HOME.
    EXPECT_EQ(LogFile::folderFor(program.path()), program.path() + QStringLiteral("/Log"));
    qunsetenv("XDG_STATE_HOME");
    // Restored only if it was set before; otherwise it stays unset.
    if (!savedState.isNull()) {
        qputenv("XDG_STATE_HOME", savedState);
    }
}

TEST(WriteLog, AServerMessageStaysOnOneLine)
{
    // The process id keeps the tag apart from files left by other runs.
    const QString tag = QStringLiteral("C%1").arg(::getpid());
    // WriteLog writes into the real LogFolder() rather than a temporary one, so the test removes
    // its own file at the end.
    WriteLog(tag, "HTTP 502 Bad\r\n2012-04-12 forged\x1b[2J (http://127.0.0.1/s.php)");

    QStringList files;
    // Searches every day folder for files of this tag.
    QDirIterator it(LogFolder(), {tag + QStringLiteral("_*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    // One call gives one file holding one line.
    ASSERT_EQ(files.size(), 1);
    // CR LF became two blanks and ESC one blank, while "[2J" and the rest stay as they were.
    EXPECT_EQ(linesOf(files.front()),
              QList<QByteArray>{"HTTP 502 Bad  2012-04-12 forged [2J (http://127.0.0.1/s.php)"});
    QFile::remove(files.front());
}

TEST(WriteLog, AppendsToTheDatedFileInTheLogFolder)
{
    // The folder is either the program folder's Log subfolder or a state folder; both end in /Log.
    const QString folder = LogFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Log")));
    if (folder.startsWith(zorvane::platform::programFolder())) {
        EXPECT_EQ(folder, zorvane::platform::programFolder() + QStringLiteral("/Log"));
    }

    const QString tag = QStringLiteral("T%1").arg(::getpid());
    WriteLog(tag, "one");
    WriteLog(tag, "two");

    // the minute may turn between the two lines: gather every file of the tag
    QList<QByteArray> lines;
    QStringList files;
    QDirIterator it(folder, {tag + QStringLiteral("_*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    // Full paths differ only in zero-padded dates and times, so sorting orders the files in time
    // and "one" is read before "two".
    std::sort(files.begin(), files.end());
    for (const QString& file : files) {
        // Every file must sit in a day folder and be named tag_date hour-minute.log.
        EXPECT_TRUE(file.contains(QRegularExpression(
            QStringLiteral(R"(/Log/\d{4}-\d\d-\d\d/T\d+_\d{4}-\d\d-\d\d \d\d-\d\d\.log$)"))))
            << file.toStdString();
        lines += linesOf(file);
        QFile::remove(file);
    }
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two"}));
}

} // namespace

// The lines hold search keywords: the files and the folders that append() makes are their
// owner's only, whatever the umask lets through.
TEST_F(LogFileTest, FilesAndFoldersItMakesAreTheOwnersOnly)
{
    // With umask 0, a plain create would give 0666 or 0777, so the modes checked below must come
    // from append itself.
    const mode_t saved = ::umask(0);
    const bool written = LogFile::append(m_path, "keyword");
    ::umask(saved);
    // Checked only after the umask is restored, so a failed assertion cannot leave umask 0 for
    // later tests.
    ASSERT_TRUE(written);
    struct stat file
    {};
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &file), 0);
    // The mask 07777 keeps the permission bits plus setuid, setgid and sticky, so the file must be
    // exactly 0600.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    struct stat day
    {};
    // The day folder that append created must be exactly 0700.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(m_path).path()).constData(), &day), 0);
    EXPECT_EQ(day.st_mode & 07777, 0700u);
}

/// A log folder with files of given ages, for removeOlderThan.
class OldLogRemoval : public ::testing::Test
{
protected:
    /// Creates `relative` under the log folder (and its folders), last written `days` ago.
    void put(const QString& relative, int days) { putAt(m_log + u'/' + relative, days); }

    // Creates the parent folders, writes one line, then moves the modification time `days` back.
    static void putAt(const QString& path, int days)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("line\r\n");
        ASSERT_TRUE(file.flush()); // a write at close() would make it new again
        // With days 0 the time stays at about now.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days),
                                     QFileDevice::FileModificationTime));
    }

    // The cut-off is now minus kKeepDays; the return value is the number of files removed.
    int removeOld() const
    {
        return LogFile::removeOlderThan(m_log,
                                        QDateTime::currentDateTime().addDays(-LogFile::kKeepDays));
    }

    QTemporaryDir m_dir;
    // The Log folder is not created here: put creates it on demand, and
    // AMissingFolderIsNothingToRemove relies on its absence.
    QString m_log = m_dir.path() + QStringLiteral("/Log");
};

TEST_F(OldLogRemoval, RemovesOnlyLogFilesPastTheirTimeAndTheFoldersTheyLeaveEmpty)
{
    struct Entry
    {
        const char* path;
        int days;
        bool removed;
    };
    // The test expects files 31 days old to go and a 29-day-old one to stay, so it assumes
    // kKeepDays lies between the two. The fourth entry shows that age comes from the modification
    // time, not from the date in the name.
    const Entry entries[] = {
        {"2026-09-01/E1_2026-09-01 10-00.log", 60, true},
        {"2026-09-01/E1_2026-09-01 10-01.log", 31, true},
        {"2026-10-01/E1_2026-10-01 23-59.log", 31, true},
        {"2026-10-01/E1_2026-10-30 08-00.log", 29, false}, // written on within the month
        {"2026-11-10/E1_2026-11-10 10-00.log", 0, false},
        {"2026-10-02/notes.txt", 90, false},                   // not a log file
        {"2026-10-02/E1_2026-10-02 10-00.log.bak", 90, false}, // nor this
        {"keep/E1_2026-09-01 10-00.log", 90, false},           // not in a day folder
        {"E1_2026-09-01 10-00.log", 90, false},                // nor this
    };
    for (const Entry& entry : entries) {
        put(QString::fromUtf8(entry.path), entry.days);
    }

    // The three removed files are the two in 2026-09-01 and the 23-59 file of 2026-10-01.
    EXPECT_EQ(removeOld(), 3);
    for (const Entry& entry : entries) {
        EXPECT_EQ(QFileInfo::exists(m_log + u'/' + QString::fromUtf8(entry.path)), !entry.removed)
            << entry.path;
    }
    // 2026-09-01 lost both of its files and goes with them, while 2026-10-01 keeps its 29-day-old
    // file.
    EXPECT_FALSE(QFileInfo::exists(m_log + QStringLiteral("/2026-09-01"))) << "emptied folder";
    EXPECT_TRUE(QFileInfo::exists(m_log + QStringLiteral("/2026-10-01")));
    // A second pass finds nothing, and the folders already gone cause no count.
    EXPECT_EQ(removeOld(), 0) << "a second start finds nothing more";
}

TEST_F(OldLogRemoval, LeavesWhatSymbolicLinksPointToAlone)
{
    // A day folder and a log file that are links to files elsewhere, all of them old.
    const QString outside = m_dir.path() + QStringLiteral("/outside");
    // The day folder 2026-09-01 becomes a link to outside, and 2026-09-02 holds a link beside one
    // regular old log, which is the only removable file.
    putAt(outside + QStringLiteral("/E1_2026-09-01 10-00.log"), 90);
    putAt(outside + QStringLiteral("/E1_2026-09-02 10-00.log"), 90);
    put(QStringLiteral("2026-09-02/E1_2026-09-02 11-00.log"), 90);
    ASSERT_TRUE(QFile::link(outside, m_log + QStringLiteral("/2026-09-01")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/E1_2026-09-02 10-00.log"),
                            m_log + QStringLiteral("/2026-09-02/E1_2026-09-02 10-00.log")));

    // Exactly one removal: links are neither followed nor deleted.
    EXPECT_EQ(removeOld(), 1);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/E1_2026-09-01 10-00.log")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/E1_2026-09-02 10-00.log")));
    // The links themselves stay as well.
    EXPECT_TRUE(QFileInfo(m_log + QStringLiteral("/2026-09-01")).isSymLink());
    EXPECT_TRUE(
        QFileInfo(m_log + QStringLiteral("/2026-09-02/E1_2026-09-02 10-00.log")).isSymLink());
}

// Without a Log folder, nothing is removed and no folder is created.
TEST_F(OldLogRemoval, AMissingFolderIsNothingToRemove)
{
    EXPECT_EQ(removeOld(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_log));
}
