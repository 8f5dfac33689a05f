// SPDX-License-Identifier: GPL-3.0-or-later
// The store of taken files: kept by hash and size in an SQLite file, most recent first,
// across reopening, and never lost or clobbered when the file cannot be used, at start or
// when it fails part-way through a run.

#include "core/session/TakenMarks.h"

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file is known by hash and size together; the hash is "HASH" followed by the number, and the
// size is "100" unless given.
Ed2kFileId file(int i, const char* size = "100")
{
    return Ed2kFileId{QStringLiteral("HASH%1").arg(i), QString::fromLatin1(size)};
}

class TakenMarksTest : public testing::Test
{
protected:
    // The store sits two folders deep in a fresh temporary folder, so it must create the missing
    // folders itself before it can be persistent.
    QString path() const { return m_dir.filePath(QStringLiteral("data/zorvane/taken.sqlite3")); }
    QTemporaryDir m_dir;
};

TEST_F(TakenMarksTest, MarksSurviveReopening)
{
    {
        // The block closes the store before it is reopened from the same file.
        TakenMarks marks(path());
        EXPECT_TRUE(marks.persistent()) << marks.error().toStdString();
        EXPECT_FALSE(marks.contains(file(1)));
        EXPECT_TRUE(marks.mark({file(1), file(2)}));
        EXPECT_TRUE(marks.contains(file(1)));
    }
    TakenMarks reopened(path());
    EXPECT_TRUE(reopened.contains(file(1)));
    EXPECT_TRUE(reopened.contains(file(2)));
    EXPECT_FALSE(reopened.contains(file(3)));
    EXPECT_FALSE(reopened.contains(file(1, "101"))) << "same hash, other size: another file";
    EXPECT_EQ(reopened.count(), 2);
}

struct CapacityCase
{
    const char* name;
    // One mark() call per number, with a capacity of 3.
    std::vector<int> marked; ///< files marked, one call each, in this order
    // In ascending number order, since the test probes numbers 0 to 9 in turn and not by recency.
    std::vector<int> kept;   ///< files still marked with a capacity of 3
};

void PrintTo(const CapacityCase& c, std::ostream* os)
{
    *os << c.name;
}

class TakenMarksCapacity : public TakenMarksTest, public testing::WithParamInterface<CapacityCase>
{};

TEST_P(TakenMarksCapacity, KeepsTheMostRecent)
{
    const CapacityCase& c = GetParam();
    {
        TakenMarks marks(path(), 3);
        for (const int i : c.marked) {
            ASSERT_TRUE(marks.mark({file(i)}));
        }
    }
    TakenMarks reopened(path(), 3);
    std::vector<int> kept;
    // The probe covers numbers 0 to 9, which covers every number used in the cases.
    for (int i = 0; i < 10; ++i) {
        if (reopened.contains(file(i))) {
            kept.push_back(i);
        }
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(reopened.count(), static_cast<int>(c.kept.size()));
}

// In MarkedAgainIsRecent, marking 1 again makes it the newest, so when 4 arrives the oldest is 2,
// and 2 goes; in RepeatsCountOnce the same file marked three times is one entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakenMarksCapacity,
    testing::Values(CapacityCase{"UnderCapacity", {1, 2}, {1, 2}},
                    CapacityCase{"AtCapacity", {1, 2, 3}, {1, 2, 3}},
                    CapacityCase{"OldestGoes", {1, 2, 3, 4, 5}, {3, 4, 5}},
                    CapacityCase{"MarkedAgainIsRecent", {1, 2, 3, 1, 4}, {1, 3, 4}},
                    CapacityCase{"RepeatsCountOnce", {1, 1, 1, 2}, {1, 2}}),
    [](const testing::TestParamInfo<CapacityCase>& info) { return std::string(info.param.name); });

TEST_F(TakenMarksTest, OneCallKeepsItsLastFilesAsMostRecent)
{
    // Within one call, later files count as more recent: with a capacity of 2 and three files, the
    // first one drops out.
    TakenMarks marks(path(), 2);
    ASSERT_TRUE(marks.mark({file(1), file(2), file(3)}));
    EXPECT_FALSE(marks.contains(file(1)));
    EXPECT_TRUE(marks.contains(file(2)));
    EXPECT_TRUE(marks.contains(file(3)));
}

TEST_F(TakenMarksTest, OverlongIdsAreNotKept)
{
    TakenMarks marks(path());
    // Each id is one character over its limit; the call still succeeds and keeps the valid file
    // between them, so the count is 1.
    const Ed2kFileId longHash{QString(TakenMarks::kLongestHash + 1, QLatin1Char('A')),
                              QStringLiteral("1")};
    const Ed2kFileId longSize{QStringLiteral("AB"),
                              QString(TakenMarks::kLongestSize + 1, QLatin1Char('9'))};
    EXPECT_TRUE(marks.mark({longHash, file(1), longSize}));
    EXPECT_FALSE(marks.contains(longHash));
    EXPECT_FALSE(marks.contains(longSize));
    EXPECT_TRUE(marks.contains(file(1)));
    EXPECT_EQ(marks.count(), 1);
}

TEST_F(TakenMarksTest, DamagedFileIsLeftAloneAndMarksLastTheRun)
{
    // Makes the folders, then fills the store's place with 8192 'x' bytes, which is no database
    // file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QFile damaged(path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    const QByteArray garbage(8192, 'x');
    damaged.write(garbage);
    damaged.close();

    TakenMarks marks(path());
    EXPECT_FALSE(marks.persistent());
    EXPECT_FALSE(marks.error().isEmpty());
    // Marking still works, kept only in memory for this store.
    EXPECT_TRUE(marks.mark({file(1)}));
    EXPECT_TRUE(marks.contains(file(1)));

    QFile reread(path());
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_EQ(reread.readAll(), garbage) << "the user's file is never overwritten";
}

TEST_F(TakenMarksTest, UnwritableFolderKeepsMarksInMemory)
{
    // A plain file named "blocker" stands where a folder is needed, so the store's folders cannot
    // be made.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile plain(blocker);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly)); // a file where the folder should be
    plain.close();
    TakenMarks marks(blocker + QStringLiteral("/zorvane/taken.sqlite3"));
    EXPECT_FALSE(marks.persistent());
    EXPECT_TRUE(marks.mark({file(7)}));
    EXPECT_TRUE(marks.contains(file(7)));
}

/// Makes `path` read-only for this process, root included (the immutable attribute, on
/// file systems that have it); undone when it goes. ok() is false when it could not be done.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(QString path) : m_path(std::move(path))
    {
        // Leaves only read permission for owner and group; root ignores these bits, hence the
        // immutable attribute below when running as root.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        if (::geteuid() == 0) {
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {"+i", m_path}) == 0;
        }
    }
    // The immutable attribute is cleared first, since an immutable file cannot be removed; then
    // the owner gets read and write back.
    ~ReadOnlyFile()
    {
        if (m_immutable) {
            QProcess::execute(QStringLiteral("chattr"), {"-i", m_path});
        }
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Tells whether the file really refuses to open for reading and writing, whichever of the two
    // means took effect.
    bool ok() const
    {
        QFile probe(m_path);
        return !probe.open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    bool m_immutable = false;
};

TEST_F(TakenMarksTest, ReadOnlyFileKeepsMarksInMemoryAndSaysSo)
{
    {
        // An earlier run saves file(1) and closes its store before the file is made read-only.
        TakenMarks marks(path());
        ASSERT_TRUE(marks.mark({file(1)}));
    }
    const ReadOnlyFile readOnly(path());
    // Without a way to block writes, such as a file system with no immutable attribute, the test
    // cannot check the read-only case and skips.
    if (!readOnly.ok()) {
        GTEST_SKIP() << "the file cannot be made read-only here";
    }
    TakenMarks marks(path());
    EXPECT_FALSE(marks.persistent());
    EXPECT_TRUE(marks.error().contains(QStringLiteral("read-only"))) << marks.error().toStdString();
    // The store still reads the saved marks even though it cannot write them.
    EXPECT_TRUE(marks.contains(file(1))) << "the marks saved before still count";
    EXPECT_TRUE(marks.mark({file(2)})) << "marks of this run work in memory";
    EXPECT_TRUE(marks.contains(file(2)));
}

// ---- Something other than a file where the store should be ---------------------------

struct NotAFileCase
{
    const char* name;
    /// Puts something at `path` that is no regular file.
    std::function<bool(const QString& path)> place;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class TakenMarksNotAFile : public TakenMarksTest, public testing::WithParamInterface<NotAFileCase>
{};

/// What is at `path`: its kind of file and, for a link, where it points.
std::string whatIsAt(const QString& path)
{
    struct stat status
    {};
    // lstat does not follow a link, so the kind reported is the link's own.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return "nothing";
    }
    // Joins the type bits with the link target, so a change to either the kind or the target would
    // show in the comparison.
    return std::to_string(status.st_mode & S_IFMT) + " " +
           QFileInfo(path).symLinkTarget().toStdString();
}

TEST_P(TakenMarksNotAFile, IsLeftAloneAndMarksLastTheRun)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    ASSERT_TRUE(GetParam().place(path()));
    // A snapshot of what stands at the store's place, compared once the store has given up on it.
    const std::string before = whatIsAt(path());

    TakenMarks marks(path()); // a pipe opened as a database would hang here
    EXPECT_FALSE(marks.persistent());
    EXPECT_TRUE(marks.error().contains(QStringLiteral("not a regular file")))
        << marks.error().toStdString();
    EXPECT_TRUE(marks.mark({file(1)}));
    EXPECT_TRUE(marks.contains(file(1)));
    EXPECT_EQ(whatIsAt(path()), before);
}

// Four cases: a folder, a named pipe with mode 0600, a symbolic link to /dev/null and a dangling
// link to a ".gone" name that is never created.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakenMarksNotAFile,
    testing::Values(NotAFileCase{"Folder", [](const QString& path) { return QDir().mkdir(path); }},
                    NotAFileCase{"Pipe",
                                 [](const QString& path) {
                                     return ::mkfifo(QFile::encodeName(path).constData(), 0600) ==
                                            0;
                                 }},
                    NotAFileCase{"LinkToADevice",
                                 [](const QString& path) {
                                     return QFile::link(QStringLiteral("/dev/null"), path);
                                 }},
                    NotAFileCase{"LinkToNothing",
                                 [](const QString& path) {
                                     return QFile::link(path + QStringLiteral(".gone"), path);
                                 }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

// ---- A file that fails part-way through a run ---------------------------------------

/// Undoes what a MidRunFailure did, when it goes.
using Undo = std::shared_ptr<void>;

/// Keeps every write of this process that would make a file longer than `bytes` from
/// happening, as a full disk does (EFBIG; SIGXFSZ ignored, as it would end the process).
Undo limitFileSize(rlim_t bytes)
{
    // Saves the current limit and the SIGXFSZ handler so the undo can put both back.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Without ignoring SIGXFSZ, a write past the limit would end the test process instead of
    // failing.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit changes, so an unprivileged process can raise it back to the saved
    // value.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The shared pointer holds no object; its deleter runs when the last copy goes and restores
    // the saved limit and handler.
    return Undo(nullptr, [saved, savedSignal](void*) {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
    });
}

struct MidRunFailure
{
    const char* name;
    /// Makes writes to the store at `path` fail from now on.
    std::function<Undo(const QString& path)> breakStore;
    /// Whether the marks of earlier runs can still be read from the open file.
    bool earlierMarksReadable;
};

void PrintTo(const MidRunFailure& c, std::ostream* os)
{
    *os << c.name;
}

class TakenMarksMidRun : public TakenMarksTest, public testing::WithParamInterface<MidRunFailure>
{};

TEST_P(TakenMarksMidRun, MovesToMemoryWithEveryMark)
{
    const MidRunFailure& failure = GetParam();
    // A temporary store marks file(0) and is closed at the end of the statement, standing for an
    // earlier run.
    TakenMarks(path()).mark({file(0)}); // an earlier run
    QByteArray onDisk;

    // Capacity 4, so the later marks push older ones out.
    TakenMarks marks(path(), 4);
    ASSERT_TRUE(marks.persistent()) << marks.error().toStdString();
    ASSERT_TRUE(marks.mark({file(1), file(2)}));
    {
        const Undo undo = failure.breakStore(path());
        // Snapshots whatever the file holds after it has been broken, to check at the end that
        // nothing was written over it.
        if (QFile saved(path()); saved.open(QIODevice::ReadOnly)) {
            onDisk = saved.readAll();
        }
        // The write to the file fails, yet mark() reports success because the mark is kept in
        // memory.
        EXPECT_TRUE(marks.mark({file(3)})) << "the mark is kept in memory";
        EXPECT_FALSE(marks.persistent());
        EXPECT_TRUE(marks.error().contains(QStringLiteral("SQLite error")))
            << marks.error().toStdString();
        EXPECT_TRUE(marks.contains(file(1)));
        EXPECT_TRUE(marks.contains(file(2)));
        EXPECT_TRUE(marks.contains(file(3)));
        EXPECT_EQ(marks.contains(file(0)), failure.earlierMarksReadable);
        // With the earlier mark readable, the store holds files 0 to 3, which is 4 marks; without
        // it, only files 1 to 3.
        EXPECT_EQ(marks.count(), failure.earlierMarksReadable ? 4 : 3);
    }
    // Writes work again, but the store stays in memory for the rest of the run.
    const QString firstError = marks.error();
    EXPECT_TRUE(marks.mark({file(4), file(5)}));
    EXPECT_FALSE(marks.persistent());
    EXPECT_EQ(marks.error(), firstError);
    std::vector<int> kept;
    for (int i = 0; i < 10; ++i) {
        if (marks.contains(file(i))) {
            kept.push_back(i);
        }
    }
    // In recency order the marks are 0 (when readable), 1, 2, 3, 4, 5; the capacity of 4 keeps 2
    // to 5 in every case.
    EXPECT_EQ(kept, (std::vector<int>{2, 3, 4, 5})) << "the most recent marks, in their order";
    // Skipped when nothing can be opened there, as after FileRemoved.
    if (QFile saved(path()); saved.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(saved.readAll(), onDisk) << "what is at the store's place is left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenMarksMidRun,
    testing::Values(MidRunFailure{"FolderReplaced",
                                  [](const QString& path) {
                                      // The open database file moves with the renamed ".old"
                                      // folder, so the store can still read it while a fresh empty
                                      // folder takes its place.
                                      const QString folder = QFileInfo(path).absolutePath();
                                      EXPECT_TRUE(
                                          QDir().rename(folder, folder + QStringLiteral(".old")));
                                      EXPECT_TRUE(QDir().mkdir(folder));
                                      return Undo();
                                  },
                                  true},
                    MidRunFailure{"FileRemoved",
                                  [](const QString& path) {
                                      // Unlinks the file while the store still has it open, so
                                      // what was already in it can still be read.
                                      EXPECT_TRUE(QFile::remove(path));
                                      return Undo();
                                  },
                                  true},
                    MidRunFailure{"DiskFull", [](const QString&) { return limitFileSize(0); },
                                  true},
                    MidRunFailure{"DamagedUnderneath",
                                  [](const QString& path) {
                                      // Overwrites every byte of the open file through a second
                                      // handle, so even the earlier run's marks cannot be read.
                                      QFile file(path);
                                      EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                                      file.write(QByteArray(file.size(), 'x'));
                                      return Undo();
                                  },
                                  false}),
    [](const testing::TestParamInfo<MidRunFailure>& info) { return std::string(info.param.name); });

} // namespace
