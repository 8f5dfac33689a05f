// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword history: newest first, no repeats, a bounded length, kept across reopening
// in a file that a bad or foreign content cannot break.

#include "core/session/KeywordHistory.h"

#include <ostream>
#include <string>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests the keyword history by checking the list it reports, both in the live object and in a
// second object reopened on the same file. The fixture gives every test a fresh temporary folder,
// and writeFile plants raw bytes at the history path. Table cases add keywords at capacity 3 and
// file cases read planted content. Aside cases check that unreadable content is copied to a ".bad"
// sibling when add saves. The FIFO and blocked-folder tests check that add returns false while the
// list still changes in memory.
struct HistoryCase
{
    const char* name;
    QStringList added; ///< in this order, capacity 3
    QStringList expected;
};

// Found by gtest through argument-dependent lookup, so a failing case is reported by its name
// rather than as raw struct bytes.
void PrintTo(const HistoryCase& c, std::ostream* os)
{
    *os << c.name;
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class KeywordHistoryTest : public testing::Test
{
protected:
    // Nothing creates the two folders above the file in the table cases, so their passing
    // read-back shows that the history creates missing parents when it saves.
    QString path() const { return m_dir.filePath(QStringLiteral("config/zorvane/keywords.json")); }

    void writeFile(const QByteArray& content) const
    {
        // QFile does not create folders, so they are made first; an ASSERT in this helper returns
        // only from the helper, not from the test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_dir;
};

class KeywordHistoryTable : public KeywordHistoryTest,
                            public testing::WithParamInterface<HistoryCase>
{};

TEST_P(KeywordHistoryTable, NewestFirstDistinctBounded)
{
    const HistoryCase& c = GetParam();
    {
        // The inner scope destroys this object before the second one is built, so the read-back
        // check sees only what reached the file.
        KeywordHistory history(path(), 3);
        for (const QString& keyword : c.added) {
            // True is expected even for the blank and overlong keywords that are left out, so
            // ignoring input is not a failed save.
            EXPECT_TRUE(history.add(keyword));
        }
        EXPECT_EQ(history.keywords(), c.expected);
    }
    EXPECT_EQ(KeywordHistory(path(), 3).keywords(), c.expected) << "as read back";
}

// At capacity 3, adding a, b, c, d keeps d, c, b and drops a. Only outer blanks are trimmed, so "
// a b  " becomes "a b" and merges with the later add. Comparison keeps letter case, so "matrix"
// and "Matrix" both stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordHistoryTable,
    testing::Values(
        HistoryCase{"NewestFirst", {s("a"), s("b")}, {s("b"), s("a")}},
        HistoryCase{"RepeatMovesToFront", {s("a"), s("b"), s("a")}, {s("a"), s("b")}},
        HistoryCase{"OldestDropped", {s("a"), s("b"), s("c"), s("d")}, {s("d"), s("c"), s("b")}},
        HistoryCase{"BlanksAroundRemoved", {s("  a b  "), s("a b")}, {s("a b")}},
        HistoryCase{"BlankIgnored", {s("a"), s("   "), s("")}, {s("a")}},
        HistoryCase{"CaseKept", {s("Matrix"), s("matrix")}, {s("matrix"), s("Matrix")}},
        HistoryCase{"Chinese", {s("电影"), s("黑客帝国 1999")}, {s("黑客帝国 1999"), s("电影")}},
        HistoryCase{"OverlongIgnored",
                    {s("a"), QString(KeywordHistory::kLongestKeyword + 1, QLatin1Char('x'))},
                    {s("a")}}),
    [](const testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST_F(KeywordHistoryTest, FiftyByDefault)
{
    // Without a capacity the list holds 50: of k0 to k59, the ten oldest, k0 to k9, drop, leaving
    // k59 first and k10 last.
    KeywordHistory history(path());
    for (int i = 0; i < 60; ++i) {
        history.add(QStringLiteral("k%1").arg(i));
    }
    EXPECT_EQ(history.keywords().size(), 50);
    EXPECT_EQ(history.keywords().front(), QStringLiteral("k59"));
    EXPECT_EQ(history.keywords().back(), QStringLiteral("k10"));
}

struct FileCase
{
    const char* name;
    QByteArray content;
    QStringList expected;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeywordHistoryFile : public KeywordHistoryTest, public testing::WithParamInterface<FileCase>
{};

TEST_P(KeywordHistoryFile, ReadsWhatItCanAndNeverFails)
{
    writeFile(GetParam().content);
    EXPECT_EQ(KeywordHistory(path(), 3).keywords(), GetParam().expected);
}

// Only non-blank strings survive, and a repeat keeps its first position, so ForeignEntries gives
// a, c. A longer file keeps its first three entries, and a deeply nested array reads as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordHistoryFile,
    testing::Values(
        FileCase{"Empty", "", {}}, FileCase{"NotJson", "\x01\xff garbage", {}},
        FileCase{"Object", R"({"a":"b"})", {}}, FileCase{"Truncated", R"(["a","b)", {}},
        FileCase{"ForeignEntries", R"([1,null,"a",{"x":1},["b"],"  ","a","c"])", {s("a"), s("c")}},
        FileCase{"LongerThanCapacity", R"(["a","b","c","d"])", {s("a"), s("b"), s("c")}},
        FileCase{"DeeplyNested", QByteArray(100000, '[') + QByteArray(100000, ']'), {}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(KeywordHistoryTest, OversizedFileIsTakenAsEmpty)
{
    // Four opening bytes, kLargestFile spaces and one closing bracket make kLargestFile + 5 bytes:
    // well-formed JSON that is refused for its size alone.
    QByteArray big = "[\"a\"";
    big += QByteArray(KeywordHistory::kLargestFile, ' ');
    big += "]";
    writeFile(big);
    EXPECT_TRUE(KeywordHistory(path()).keywords().isEmpty());
}

TEST_F(KeywordHistoryTest, WritesByReplacingTheFile)
{
    KeywordHistory history(path());
    ASSERT_TRUE(history.add(QStringLiteral("a")));
    // No temporary file is left beside it.
    const QStringList entries = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList{QStringLiteral("keywords.json")});
}

TEST_F(KeywordHistoryTest, UnwritableFolderKeepsTheListInMemory)
{
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile plain(blocker);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // blocker is a plain file, so no folder can be made beneath it and every save fails.
    KeywordHistory history(blocker + QStringLiteral("/zorvane/keywords.json"));
    EXPECT_FALSE(history.add(QStringLiteral("a")));
    EXPECT_EQ(history.keywords(), QStringList{QStringLiteral("a")});
}

// --- Files that are no history: kept aside, never overwritten ---

struct AsideCase
{
    const char* name;
    QByteArray content;
    bool keptAside; ///< false: read as it is
};

void PrintTo(const AsideCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeywordHistoryAside : public KeywordHistoryTest, public testing::WithParamInterface<AsideCase>
{};

TEST_P(KeywordHistoryAside, DamagedFilesAreKeptAsideBeforeTheNextSearch)
{
    const AsideCase& c = GetParam();
    writeFile(c.content);
    const QString aside = path() + QStringLiteral(".bad");
    {
        // An older file kept aside is replaced by the newer.
        QFile old(aside);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    // After add saves, the aside file holds the content if it could not be read, or else still the
    // older bytes.
    KeywordHistory history(path());
    ASSERT_TRUE(history.add(QStringLiteral("new")));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), c.keptAside ? c.content : QByteArray("older"));
    EXPECT_EQ(KeywordHistory(path()).keywords().first(), QStringLiteral("new"));
}

// An empty file and a valid list are read as they are, so nothing is kept aside for them.
INSTANTIATE_TEST_SUITE_P(
    Files, KeywordHistoryAside,
    testing::Values(AsideCase{"NotJson", "\x01\xff garbage", true},
                    AsideCase{"Object", R"({"a":"b"})", true},
                    AsideCase{"Truncated", R"(["a","b)", true},
                    AsideCase{"Oversized",
                              "[\"a\"" + QByteArray(KeywordHistory::kLargestFile, ' ') + "]", true},
                    AsideCase{"Valid", R"(["a"])", false}, AsideCase{"Empty", "", false}),
    [](const testing::TestParamInfo<AsideCase>& info) { return std::string(info.param.name); });

TEST_F(KeywordHistoryTest, AFifoIsNeitherWaitedForNorReplaced)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    KeywordHistory history(path()); // would block for ever if it opened the FIFO to read
    EXPECT_TRUE(history.keywords().isEmpty());
    // The FIFO puts the history in memory-only mode, where add returns false but still updates the
    // list.
    EXPECT_TRUE(history.inMemoryOnly());
    EXPECT_FALSE(history.add(QStringLiteral("a")));
    EXPECT_EQ(history.keywords(), QStringList{QStringLiteral("a")});
    struct stat status
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    // The FIFO is still there afterwards and no ".bad" copy exists, so it was neither replaced nor
    // moved.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".bad")));
}

} // namespace
