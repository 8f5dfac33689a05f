// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultWriter.h"

#include <cstdio>

#include <QJsonDocument>
#include <QJsonObject>

namespace zorvane::cli {

namespace {

/// A field of a tab-separated line: tabs and line breaks would split it, so every
/// control character becomes a blank.
QString plainField(const QString& text)
{
    QString field = text;
    for (QChar& c : field) {
        // Only C0 controls and DEL become blanks; characters from 0x80 up are kept.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QLatin1Char(' ');
        }
    }
    return field;
}

void printTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushing after every write lets a reader on a pipe see each result at once.
    std::fflush(stream);
}

} // namespace

void ResultWriter::write(const ResultLine& result)
{
    if (m_json) {
        const QJsonObject object{
            {"name", result.name},
            {"size", result.size},
            {"bytes", result.bytes ? QJsonValue(*result.bytes) : QJsonValue(QJsonValue::Null)},
            {"ed2k", result.ed2k},
            {"url", result.url}};
        const QString element =
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        // The first element opens the array and each later one is preceded by a comma and line
        // break; two results give "[{…},\n{…}" and finish() adds "]\n".
        PrintOut((m_count == 0 ? QStringLiteral("[") : QStringLiteral(",\n")) + element);
    } else {
        // Plain mode prints four fields and leaves out bytes.
        PrintOut(plainField(result.name) + '\t' + plainField(result.size) + '\t' +
                 plainField(result.ed2k) + '\t' + plainField(result.url) + '\n');
    }
    ++m_count;
}

void ResultWriter::finish()
{
    // Later calls print nothing, so the JSON array is closed only once.
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_json) {
        // With no result, write() never printed "[", so the whole empty array is printed here.
        PrintOut(m_count == 0 ? QStringLiteral("[]\n") : QStringLiteral("]\n"));
    }
}

void PrintOut(const QString& text)
{
    printTo(stdout, text);
}

void PrintError(const QString& text)
{
    printTo(stderr, QStringLiteral("zorvane-cli: ") + text + '\n');
}

} // namespace zorvane::cli
