#include "ResultSelection.h"

#include <algorithm>
#include <utility>

#include <QStringList>

namespace zorvane::cli {

namespace {

/// "ed2k://|file|name|size|hash|..." split at its bars: hash and size, or nothing.
QString ed2kHashAndSize(const QString& link)
{
    const QStringList parts = link.split(QLatin1Char('|'));
    if (parts.size() < 5 ||
        parts.at(0).compare(QLatin1String("ed2k://"), Qt::CaseInsensitive) != 0 ||
        parts.at(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
        parts.at(4).isEmpty()) {
        return QString();
    }
    return parts.at(4).toUpper() + QLatin1Char('|') + parts.at(3);
}

bool largerFirst(const ResultLine& a, const ResultLine& b)
{
    if (a.bytes.has_value() != b.bytes.has_value()) {
        return a.bytes.has_value(); // known sizes before unknown ones
    }
    return a.bytes.value_or(0) > b.bytes.value_or(0);
}

bool byName(const ResultLine& a, const ResultLine& b)
{
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
}

} // namespace

QString MergeKey(const ResultLine& result)
{
    if (const QString hashAndSize = ed2kHashAndSize(result.ed2k); !hashAndSize.isEmpty()) {
        return QStringLiteral("ed2k|") + hashAndSize;
    }
    if (result.ed2k.isEmpty() && !result.url.isEmpty()) {
        return QStringLiteral("url|") + result.url;
    }
    if (!result.ed2k.isEmpty()) {
        return QStringLiteral("link|") + result.ed2k;
    }
    return QString();
}

std::vector<ResultLine> ResultSelection::offer(const ResultLine& result)
{
    if (full() || !passesFilters(result)) {
        return {};
    }
    if (m_options.unique) {
        const QString key = MergeKey(result);
        if (!key.isEmpty()) {
            if (m_seen.contains(key)) {
                return {};
            }
            m_seen.insert(key);
        }
    }
    if (holdsBack()) {
        m_held.push_back(result);
        return {};
    }
    ++m_givenOut;
    return {result};
}

std::vector<ResultLine> ResultSelection::finish()
{
    std::vector<ResultLine> held = std::exchange(m_held, {});
    if (m_options.sort == SortOrder::Size) {
        std::stable_sort(held.begin(), held.end(), largerFirst);
    } else if (m_options.sort == SortOrder::Name) {
        std::stable_sort(held.begin(), held.end(), byName);
    }
    if (m_options.limit) {
        const auto room = static_cast<std::size_t>(std::max(*m_options.limit - m_givenOut, 0));
        if (held.size() > room) {
            held.resize(room);
        }
    }
    m_givenOut += static_cast<int>(held.size());
    return held;
}

bool ResultSelection::full() const
{
    return !holdsBack() && m_options.limit && m_givenOut >= *m_options.limit;
}

bool ResultSelection::passesFilters(const ResultLine& result) const
{
    if (m_options.minSize && (!result.bytes || *result.bytes < *m_options.minSize)) {
        return false;
    }
    if (m_options.maxSize && (!result.bytes || *result.bytes > *m_options.maxSize)) {
        return false;
    }
    return m_options.contains.isEmpty() ||
           result.name.contains(m_options.contains, Qt::CaseInsensitive);
}

} // namespace zorvane::cli
