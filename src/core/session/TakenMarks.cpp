// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/TakenMarks.h"

#include <algorithm>
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include "core/common/UserFolders.h"

namespace {

// Rows are keyed by hash and size together, so the same file can be marked only once; the index on
// stamp serves the trim, which orders by stamp.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS taken ("
                            " hash TEXT NOT NULL, size TEXT NOT NULL, stamp INTEGER NOT NULL,"
                            " PRIMARY KEY (hash, size)) WITHOUT ROWID;"
                            "CREATE INDEX IF NOT EXISTS taken_by_stamp ON taken (stamp);";
// Each new mark gets a stamp one above the highest so far (1 in an empty table), so stamps grow
// with every mark, even within one transaction; marking a file already present moves it to the
// newest stamp instead of adding a second row.
const char* const kMark = "INSERT INTO taken (hash, size, stamp)"
                          " VALUES (?1, ?2, (SELECT IFNULL(MAX(stamp), 0) + 1 FROM taken))"
                          " ON CONFLICT (hash, size) DO UPDATE SET stamp = excluded.stamp";
// Keeps only the ?1 newest marks: with stamps 1 to 5 and ?1 = 3, the row at offset 3 in descending
// order has stamp 2, so stamps 1 and 2 go. With ?1 or fewer rows the subquery gives NULL, the
// comparison is never true and nothing is deleted.
const char* const kTrim = "DELETE FROM taken WHERE stamp <= "
                          "(SELECT stamp FROM taken ORDER BY stamp DESC LIMIT 1 OFFSET ?1)";
const char* const kContains = "SELECT 1 FROM taken WHERE hash = ?1 AND size = ?2";
const char* const kCount = "SELECT COUNT(*) FROM taken";
const char* const kReadAll = "SELECT hash, size, stamp FROM taken ORDER BY stamp";
// Copies a row with the stamp it had, so the copied marks keep their order.
const char* const kCopy = "INSERT OR REPLACE INTO taken (hash, size, stamp) VALUES (?1, ?2, ?3)";
// How long a statement waits for a lock held by another connection to the same file before it
// fails as busy.
constexpr int kBusyWaitMs = 2000;

/// One prepared statement, finalized when it goes.
class Statement
{
public:
    // When preparing fails the statement stays null and valid() is false; the caller checks
    // valid() before any bind or step.
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_stmt != nullptr; }
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, which is needed because the
    // UTF-8 buffer is freed when this method returns.
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_stmt); }
    qint64 column(int index) const { return sqlite3_column_int64(m_stmt, index); }
    // The length comes from the column's byte count, so the text is not cut at an embedded NUL.
    QString text(int index) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index)),
                                 sqlite3_column_bytes(m_stmt, index));
    }
    // Clears the bindings as well, so a value bound for one row never carries over to the next
    // use.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A file whose hash or size is empty or longer than the limits is neither stored nor looked up:
// mark skips it and contains answers false.
bool storable(const Ed2kFileId& file)
{
    return !file.Hash.isEmpty() && file.Hash.size() <= TakenMarks::kLongestHash &&
           !file.Size.isEmpty() && file.Size.size() <= TakenMarks::kLongestSize;
}

} // namespace

struct TakenMarks::Database
{
    sqlite3* handle = nullptr;
    /// The look-up of one mark, prepared once: a list of thousands asks for each result.
    std::unique_ptr<Statement> contains;
    // The cached statement is finalized before the connection is closed, so no prepared statement
    // of this connection is left open when it closes.
    ~Database()
    {
        contains.reset();
        sqlite3_close_v2(handle);
    }

    bool exec(const char* sql) const
    {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    /// SQLite's last error, with its extended code (1032: the file was moved or removed).
    QString message() const
    {
        return QStringLiteral("%1 (SQLite error %2)")
            .arg(QString::fromUtf8(sqlite3_errmsg(handle)))
            .arg(sqlite3_extended_errcode(handle));
    }
};

/// The marks of one run in the order they were made, each file once, at most `capacity`.
class TakenMarks::RunMarks
{
public:
    // m_byOrder holds the files by a counter that only grows, and m_orderOf finds a file's counter
    // by its key. With capacity 2, adding A, B, A leaves B then A; adding C then drops B, the
    // oldest.
    explicit RunMarks(int capacity) : m_capacity(capacity) {}

    void add(const std::vector<Ed2kFileId>& files)
    {
        for (const Ed2kFileId& file : files) {
            if (!storable(file)) {
                continue;
            }
            const QString key = file.Key();
            if (const auto known = m_orderOf.constFind(key); known != m_orderOf.cend()) {
                m_byOrder.erase(*known);
            }
            m_orderOf.insert(key, m_next);
            m_byOrder.emplace(m_next++, file);
            if (static_cast<int>(m_byOrder.size()) > m_capacity) {
                m_orderOf.remove(m_byOrder.begin()->second.Key());
                m_byOrder.erase(m_byOrder.begin());
            }
        }
    }

    /// Oldest first.
    std::vector<Ed2kFileId> inOrder() const
    {
        std::vector<Ed2kFileId> files;
        files.reserve(m_byOrder.size());
        for (const auto& [order, file] : m_byOrder) {
            files.push_back(file);
        }
        return files;
    }

private:
    int m_capacity;
    qint64 m_next = 0;
    std::map<qint64, Ed2kFileId> m_byOrder;
    QHash<QString, qint64> m_orderOf;
};

// The capacity is at least 1. Each check below that fails leaves a reason in `why`, and the marks
// are then kept in memory; the marks saved before are copied over only when the file opened but is
// read-only.
TakenMarks::TakenMarks(const QString& filePath, int capacity)
    : m_capacity(std::max(capacity, 1)), m_thisRun(std::make_unique<RunMarks>(m_capacity))
{
    const QFileInfo info(filePath);
    QString why;
    std::unique_ptr<Database> file;
    bool readable = false; ///< the marks saved before can still be read from `file`
    // SQLite would open a pipe or a device as well, and then wait on it or write to nothing.
    if (info.exists() ? !info.isFile() : info.isSymLink()) {
        why = QStringLiteral("%1: not a regular file").arg(filePath);
    } else if (!QDir().mkpath(info.absolutePath())) {
        why = QStringLiteral("cannot create the folder of %1").arg(filePath);
    } else if (file = openFile(filePath); !file) {
        why = m_error;
    } else if (sqlite3_db_readonly(file->handle, "main") == 1) {
        // A file that may only be read opens all the same, and every mark would then fail.
        why = QStringLiteral("%1: the file is read-only").arg(filePath);
        readable = true;
    } else if (!file->exec(kSchema)) {
        // A file that is not a database, or a damaged one, fails here and is left as it is.
        why = QStringLiteral("%1: %2").arg(filePath, file->message());
    } else {
        m_db = std::move(file);
        m_persistent = true;
        return;
    }
    moveToMemory(readable ? file.get() : nullptr);
    // moveToMemory leaves only texts that begin with "; " in m_error, so they are appended to the
    // reason it was needed.
    m_error = why + m_error;
}

TakenMarks::~TakenMarks() = default;

QString TakenMarks::defaultPath()
{
    return UserDataFolder() + QStringLiteral("/taken.sqlite3");
}

std::unique_ptr<TakenMarks::Database> TakenMarks::openFile(const QString& target)
{
    auto db = std::make_unique<Database>();
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &db->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        m_error = QStringLiteral("%1: %2").arg(target, db->message());
        return nullptr;
    }
    sqlite3_busy_timeout(db->handle, kBusyWaitMs);
    return db;
}

// On failure m_db stays null, and from then on contains and count answer false and 0, and mark
// returns false. The in-memory database always ends up with this run's marks, replayed through
// write, which also trims to the capacity.
bool TakenMarks::moveToMemory(Database* from)
{
    m_persistent = false;
    m_error.clear();
    m_db = std::make_unique<Database>();
    if (sqlite3_open_v2(":memory:", &m_db->handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        !m_db->exec(kSchema)) {
        m_error = QStringLiteral("; the marks cannot be kept in memory either: ") + m_db->message();
        m_db.reset();
        return false;
    }
    if (from) {
        // The marks saved before this run, as far as the file can still be read (a file
        // that was removed or replaced is still open here).
        Statement read(from->handle, kReadAll);
        Statement copy(m_db->handle, kCopy);
        // The result of the last read step is kept so that a read that stopped on an error can be
        // told apart from one that reached the end.
        int step = read.valid() ? read.step() : SQLITE_ERROR;
        bool copied = copy.valid();
        m_db->exec("BEGIN");
        // Stops at the first row that cannot be copied or read; the rows copied before it stay and
        // are committed.
        for (; copied && step == SQLITE_ROW; step = read.step()) {
            copy.bind(1, read.text(0));
            copy.bind(2, read.text(1));
            copy.bind(3, read.column(2));
            copied = copy.step() == SQLITE_DONE;
            copy.reset();
        }
        if (!copied) {
            m_error =
                QStringLiteral("; the marks saved before could not be copied: ") + m_db->message();
        } else if (step != SQLITE_DONE) {
            m_error =
                QStringLiteral("; the marks saved before could not be read: ") + from->message();
        }
        m_db->exec("COMMIT");
    }
    // This run's marks again, the most recent last, as they were in the file.
    return write(*m_db, m_thisRun->inOrder());
}

void TakenMarks::fail(const Database& db, const QString& what) const
{
    m_error = what + QStringLiteral(": ") + db.message();
}

// The look-up statement is prepared on first use and kept; when preparing fails it is dropped so
// the next call tries again, and the call answers false with the reason in m_error.
bool TakenMarks::contains(const Ed2kFileId& file) const
{
    if (!m_db || !storable(file)) {
        return false;
    }
    if (!m_db->contains) {
        m_db->contains = std::make_unique<Statement>(m_db->handle, kContains);
    }
    Statement& query = *m_db->contains;
    if (!query.valid()) {
        m_db->contains.reset(); // prepared again next time
        fail(*m_db, QStringLiteral("reading a mark"));
        return false;
    }
    query.bind(1, file.Hash);
    query.bind(2, file.Size);
    const bool found = query.step() == SQLITE_ROW;
    query.reset();
    return found;
}

bool TakenMarks::mark(const std::vector<Ed2kFileId>& files)
{
    // The run's own list is updated first, so that a switch to memory after a failed write can
    // still replay these marks.
    m_thisRun->add(files);
    if (m_db && write(*m_db, files)) {
        return true;
    }
    // A write that fails in memory is not retried anywhere else.
    if (!m_persistent) {
        return false; // already in memory, or not even there
    }
    const QString why = m_error;
    const std::unique_ptr<Database> file = std::move(m_db);
    // The file's connection stays open until the copy is done; it is closed when `file` goes at
    // the end of this method.
    const bool kept = moveToMemory(file.get());
    m_error = why + m_error;
    return kept;
}

// All inserts and the trim run in one transaction: any failure rolls back, and the database keeps
// the marks it had before. BEGIN IMMEDIATE takes the write lock before the first insert.
bool TakenMarks::write(Database& db, const std::vector<Ed2kFileId>& files)
{
    if (!db.exec("BEGIN IMMEDIATE")) {
        fail(db, QStringLiteral("starting to write marks"));
        return false;
    }
    bool ok = true;
    {
        Statement insert(db.handle, kMark);
        Statement trim(db.handle, kTrim);
        ok = insert.valid() && trim.valid();
        // Marking stops at the first statement that fails; files that cannot be stored are skipped
        // without failing.
        for (const Ed2kFileId& file : files) {
            if (!ok) {
                break;
            }
            if (!storable(file)) {
                continue;
            }
            insert.bind(1, file.Hash);
            insert.bind(2, file.Size);
            ok = insert.step() == SQLITE_DONE;
            insert.reset();
        }
        if (ok) {
            trim.bind(1, static_cast<qint64>(m_capacity));
            ok = trim.step() == SQLITE_DONE;
        }
    }
    if (!ok) {
        fail(db, QStringLiteral("writing marks"));
        db.exec("ROLLBACK");
        return false;
    }
    if (!db.exec("COMMIT")) {
        fail(db, QStringLiteral("saving marks"));
        db.exec("ROLLBACK");
        return false;
    }
    return true;
}

// Answers 0 with no database and also when the count cannot be read.
int TakenMarks::count() const
{
    if (!m_db) {
        return 0;
    }
    Statement query(m_db->handle, kCount);
    return query.valid() && query.step() == SQLITE_ROW ? static_cast<int>(query.column(0)) : 0;
}
