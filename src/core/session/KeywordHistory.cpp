// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/KeywordHistory.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include "core/common/UserFolders.h"

namespace {

// Length is counted in UTF-16 units; callers trim first, so a blank keyword arrives empty and is
// refused.
bool keepable(const QString& keyword)
{
    return !keyword.isEmpty() && keyword.size() <= KeywordHistory::kLongestKeyword;
}

} // namespace

// Capacity is at least 1, e.g. 0 becomes 1; the file is read once, here.
KeywordHistory::KeywordHistory(QString filePath, int capacity)
    : m_filePath(std::move(filePath)), m_capacity(std::max(capacity, 1))
{
    load();
}

QString KeywordHistory::defaultPath()
{
    return UserConfigFolder() + QStringLiteral("/keywords.json");
}

void KeywordHistory::load()
{
    // Opened without waiting, and read only when it is a regular file: a FIFO or a device
    // in its place must not hold the program up.
    const QByteArray path = QFile::encodeName(m_filePath);
    // O_NONBLOCK lets opening a FIFO with no writer return at once; O_CLOEXEC keeps the descriptor
    // out of processes the program starts.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return; // missing (or unreadable: then it is not written either, see save())
    }
    struct stat status
    {};
    // A directory or device also lands here and turns saving off.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        m_inMemoryOnly = true; // not ours to replace
        return;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to QFile, which closes it from then on; only a failed
    // open closes it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_inMemoryOnly = true;
        return;
    }
    // An empty file is an empty list, not a bad file, so it is not set aside.
    if (status.st_size == 0) {
        return;
    }
    QJsonParseError error{};
    // The size comes from fstat; at most kLargestFile bytes are read, and a larger file is never
    // parsed.
    const QJsonDocument document = status.st_size > kLargestFile
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(file.read(kLargestFile), &error);
    file.close();
    if (status.st_size > kLargestFile || error.error != QJsonParseError::NoError ||
        !document.isArray()) {
        setAside();
        return;
    }
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        // Non-text entries become empty strings and are then skipped by keepable().
        const QString keyword = entry.toString().trimmed();
        if (keepable(keyword) && !m_keywords.contains(keyword)) {
            m_keywords.append(keyword);
            // The file is read newest first, so stopping at capacity keeps the newest entries.
            if (m_keywords.size() >= m_capacity) {
                break;
            }
        }
    }
}

void KeywordHistory::setAside()
{
    // An earlier .bad is removed first because QFile::rename fails when the target exists.
    const QString aside = m_filePath + QStringLiteral(".bad");
    QFile::remove(aside);
    if (!QFile::rename(m_filePath, aside)) {
        m_inMemoryOnly = true; // never overwrite what could not be kept aside
    }
}

bool KeywordHistory::add(const QString& keyword)
{
    const QString kept = keyword.trimmed();
    if (!keepable(kept)) {
        // Nothing to write counts as success.
        return true;
    }
    // removeAll followed by prepend moves an existing keyword to the front instead of adding a
    // repeat.
    m_keywords.removeAll(kept);
    m_keywords.prepend(kept);
    // The oldest entries sit at the end, so they are the ones dropped.
    while (m_keywords.size() > m_capacity) {
        m_keywords.removeLast();
    }
    return save();
}

bool KeywordHistory::save() const
{
    if (m_inMemoryOnly) {
        return false;
    }
    // Creates the folder on the first save when it is missing.
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        return false;
    }
    // QSaveFile writes a temporary file and renames it only on commit(), so a failed write leaves
    // the old file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(QJsonArray::fromStringList(m_keywords)).toJson());
    return file.commit();
}
