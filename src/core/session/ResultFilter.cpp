// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ResultFilter.h"

#include <utility>

#include "core/session/ResultList.h"
#include "core/session/SizeBytes.h"

QString FilterFold(QStringView text)
{
    // Case folding can undo the normal form of a few characters, hence the second pass
    // (the NFKC_Casefold recipe).
    return text.toString()
        .normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC);
}

ResultFilter::ResultFilter(QString text, std::optional<qint64> minBytes,
                           std::optional<qint64> maxBytes)
    : m_text(std::move(text)), m_foldedText(FilterFold(m_text)), m_minBytes(minBytes),
      m_maxBytes(maxBytes)
{}

bool ResultFilter::active() const
{
    return !m_foldedText.isEmpty() || m_minBytes || m_maxBytes;
}

bool ResultFilter::accepts(const ResultEntry& entry) const
{
    return acceptsSize(entry.Bytes) && acceptsName(entry.Data.Name);
}

bool ResultFilter::acceptsName(QStringView name) const
{
    return m_foldedText.isEmpty() || FilterFold(name).contains(m_foldedText);
}

bool ResultFilter::acceptsSize(std::optional<qint64> bytes) const
{
    if (!m_minBytes && !m_maxBytes) {
        return true;
    }
    if (!bytes) {
        return false; // unknown: cannot be shown to lie within the bounds
    }
    return (!m_minBytes || *bytes >= *m_minBytes) && (!m_maxBytes || *bytes <= *m_maxBytes);
}

namespace {

/// One box: no bound when blank, else the size it states; `unreadable` when it states none.
std::optional<qint64> readBound(QStringView text, bool& unreadable)
{
    const QString folded = text.toString().normalized(QString::NormalizationForm_KC).trimmed();
    if (folded.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<qint64> bytes = ParseSizeOption(folded);
    unreadable = !bytes;
    return bytes;
}

} // namespace

SizeBounds ParseSizeBounds(QStringView minText, QStringView maxText)
{
    SizeBounds bounds;
    bounds.minBytes = readBound(minText, bounds.minUnreadable);
    bounds.maxBytes = readBound(maxText, bounds.maxUnreadable);
    bounds.minAboveMax = bounds.minBytes && bounds.maxBytes && *bounds.minBytes > *bounds.maxBytes;
    return bounds;
}
