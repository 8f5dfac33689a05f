// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/TakenMarks.h"

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "core/common/UserFolders.h"

namespace {

const char* const kSchema = "CREATE TABLE IF NOT EXISTS taken ("
                            " hash TEXT NOT NULL, size TEXT NOT NULL, stamp INTEGER NOT NULL,"
                            " PRIMARY KEY (hash, size)) WITHOUT ROWID;"
                            "CREATE INDEX IF NOT EXISTS taken_by_stamp ON taken (stamp);";
const char* const kMark = "INSERT INTO taken (hash, size, stamp)"
                          " VALUES (?1, ?2, (SELECT IFNULL(MAX(stamp), 0) + 1 FROM taken))"
                          " ON CONFLICT (hash, size) DO UPDATE SET stamp = excluded.stamp";
const char* const kTrim = "DELETE FROM taken WHERE stamp <= "
                          "(SELECT stamp FROM taken ORDER BY stamp DESC LIMIT 1 OFFSET ?1)";
const char* const kContains = "SELECT 1 FROM taken WHERE hash = ?1 AND size = ?2";
const char* const kCount = "SELECT COUNT(*) FROM taken";
constexpr int kBusyWaitMs = 2000;

/// One prepared statement, finalized when it goes.
class Statement
{
public:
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
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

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
    ~Database()
    {
        contains.reset();
        sqlite3_close_v2(handle);
    }

    bool exec(const char* sql) const
    {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QString message() const { return QString::fromUtf8(sqlite3_errmsg(handle)); }
};

TakenMarks::TakenMarks(const QString& filePath, int capacity) : m_capacity(std::max(capacity, 1))
{
    QString why;
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        why = QStringLiteral("cannot create the folder of %1").arg(filePath);
    } else if (open(filePath)) {
        m_persistent = true;
        return;
    } else {
        why = m_error;
    }
    open(QStringLiteral(":memory:"));
    m_error = why;
}

TakenMarks::~TakenMarks() = default;

QString TakenMarks::defaultPath()
{
    return UserDataFolder() + QStringLiteral("/taken.sqlite3");
}

bool TakenMarks::open(const QString& target)
{
    m_db = std::make_unique<Database>();
    const QByteArray name =
        target == QLatin1String(":memory:") ? QByteArray(":memory:") : QFile::encodeName(target);
    if (sqlite3_open_v2(name.constData(), &m_db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        m_error = QStringLiteral("%1: %2").arg(target, m_db->message());
        m_db.reset();
        return false;
    }
    sqlite3_busy_timeout(m_db->handle, kBusyWaitMs);
    // A file that may only be read opens all the same, and every mark would then fail.
    if (sqlite3_db_readonly(m_db->handle, "main") == 1) {
        m_error = QStringLiteral("%1: the file is read-only").arg(target);
        m_db.reset();
        return false;
    }
    // A file that is not a database, or a damaged one, fails here and is left as it is.
    if (!m_db->exec(kSchema)) {
        m_error = QStringLiteral("%1: %2").arg(target, m_db->message());
        m_db.reset();
        return false;
    }
    return true;
}

void TakenMarks::fail(const QString& what) const
{
    m_error = what + QStringLiteral(": ") + (m_db ? m_db->message() : QString());
}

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
        fail(QStringLiteral("reading a mark"));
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
    if (!m_db) {
        return false;
    }
    if (!m_db->exec("BEGIN IMMEDIATE")) {
        fail(QStringLiteral("starting to write marks"));
        return false;
    }
    bool ok = true;
    {
        Statement insert(m_db->handle, kMark);
        Statement trim(m_db->handle, kTrim);
        ok = insert.valid() && trim.valid();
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
        fail(QStringLiteral("writing marks"));
        m_db->exec("ROLLBACK");
        return false;
    }
    if (!m_db->exec("COMMIT")) {
        fail(QStringLiteral("saving marks"));
        m_db->exec("ROLLBACK");
        return false;
    }
    return true;
}

int TakenMarks::count() const
{
    if (!m_db) {
        return 0;
    }
    Statement query(m_db->handle, kCount);
    return query.valid() && query.step() == SQLITE_ROW ? static_cast<int>(query.column(0)) : 0;
}
