// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/KeywordHistory.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

#include "core/common/UserFolders.h"

namespace {

bool keepable(const QString& keyword)
{
    return !keyword.isEmpty() && keyword.size() <= KeywordHistory::kLongestKeyword;
}

} // namespace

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
    QFile file(m_filePath);
    if (file.size() > kLargestFile || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kLargestFile));
    const QJsonArray entries = document.array(); // empty unless the file holds an array
    for (const QJsonValue& entry : entries) {
        const QString keyword = entry.toString().trimmed();
        if (keepable(keyword) && !m_keywords.contains(keyword)) {
            m_keywords.append(keyword);
            if (m_keywords.size() >= m_capacity) {
                break;
            }
        }
    }
}

bool KeywordHistory::add(const QString& keyword)
{
    const QString kept = keyword.trimmed();
    if (!keepable(kept)) {
        return true;
    }
    m_keywords.removeAll(kept);
    m_keywords.prepend(kept);
    while (m_keywords.size() > m_capacity) {
        m_keywords.removeLast();
    }
    return save();
}

bool KeywordHistory::save() const
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(QJsonArray::fromStringList(m_keywords)).toJson());
    return file.commit();
}
