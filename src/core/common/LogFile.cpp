// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/LogFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/platform/ProgramFolder.h"

namespace {

using namespace std::chrono_literals;

/// How long a writer waits for another process to release the file.
constexpr auto kLockWait = 2s;
constexpr auto kLockRetry = 5ms;

/// An open file descriptor, closed on scope exit.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

bool lockExclusively(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

/// QDir::mkpath with mode 0700 for the folders it makes: a log folder holds what the user
/// searched for.
bool makePrivatePath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makePrivatePath(parent)) {
        return false;
    }
    const QByteArray native = QFile::encodeName(clean);
    return ::mkdir(native.constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(clean).isDir());
}

bool isWritableDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::access(native.constData(), W_OK | X_OK) == 0;
}

/// A program installed under /usr (by a package or `cmake --install`) never logs beside
/// itself, not even when root runs it and could write there.
bool isSystemFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean == QLatin1String("/usr") || clean.startsWith(QLatin1String("/usr/"));
}

} // namespace

QString LogFile::folderFor(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("/Log");
    if (!isSystemFolder(programFolder) &&
        (QFileInfo(beside).isDir() ? isWritableDirectory(beside)
                                   : isWritableDirectory(programFolder))) {
        return beside;
    }
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/zorvane/Log");
}

QString LogFile::path(const QString& folder, const QString& tag, const QDate& date,
                      const QDateTime& time)
{
    return folder + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('/') + tag + QLatin1Char('_') +
           time.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(".log");
}

bool LogFile::append(const QString& filePath, const QByteArray& line)
{
    static std::mutex writers; // one writer at a time within the process
    std::lock_guard guard(writers);

    if (!makePrivatePath(QFileInfo(filePath).absolutePath())) {
        return false;
    }
    const QByteArray native = QFile::encodeName(filePath);
    const FileDescriptor file(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (file.get() < 0 || !lockExclusively(file.get())) {
        return false;
    }
    // One write of the whole line, so a reader never sees half of it.
    const bool written = writeAll(file.get(), oneLine(line) + "\r\n");
    ::flock(file.get(), LOCK_UN);
    return written;
}

int LogFile::removeOlderThan(const QString& folder, const QDateTime& cutoff)
{
    static const QRegularExpression dayName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression fileName(
        QStringLiteral("^[^/]+_\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}\\.log$"));
    int removed = 0;
    // NoSymLinks: a link named like a day folder or a log file is left alone, and so is
    // whatever it points to.
    const QFileInfoList days =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& day : days) {
        if (!dayName.match(day.fileName()).hasMatch()) {
            continue;
        }
        QDir dayFolder(day.filePath());
        const QFileInfoList files = dayFolder.entryInfoList(QDir::Files | QDir::NoSymLinks);
        for (const QFileInfo& file : files) {
            if (fileName.match(file.fileName()).hasMatch() && file.lastModified() < cutoff &&
                QFile::remove(file.filePath())) {
                ++removed;
            }
        }
        // Only an empty folder goes; one that still holds anything stays.
        QDir(folder).rmdir(day.fileName());
    }
    return removed;
}

QByteArray LogFile::oneLine(const QByteArray& line)
{
    QByteArray out = line;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return out;
}

QString LogFolder()
{
    return LogFile::folderFor(zorvane::platform::programFolder());
}

void RemoveOldLogs()
{
    try {
        LogFile::removeOlderThan(LogFolder(),
                                 QDateTime::currentDateTime().addDays(-LogFile::kKeepDays));
    } catch (...) {
        // an old log file left behind is no reason to stop the program
    }
}

void WriteLog(const QString& ATag, const QByteArray& ALine)
{
    try {
        // The date, then the date and time: read one after the other.
        const QDate date = QDate::currentDate();
        const QDateTime time = QDateTime::currentDateTime();
        LogFile::append(LogFile::path(LogFolder(), ATag, date, time), ALine);
    } catch (...) {
        // a log line is never worth an error of its own
    }
}
