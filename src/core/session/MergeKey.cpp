// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/MergeKey.h"

#include <QList>

std::optional<Ed2kFileId> ParseEd2kFileId(QStringView link)
{
    const QList<QStringView> parts = link.split(QLatin1Char('|'));
    if (parts.size() < 5 ||
        parts.at(0).compare(QLatin1String("ed2k://"), Qt::CaseInsensitive) != 0 ||
        parts.at(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
        parts.at(4).isEmpty()) {
        return std::nullopt;
    }
    // The hash is upper-cased so links that differ in hash case merge; the size stays text, so
    // "0100" and "100" differ.
    return Ed2kFileId{parts.at(4).toString().toUpper(), parts.at(3).toString()};
}

QString ResultMergeKey(const QString& ed2kLink, const QString& detailUrl)
{
    if (const std::optional<Ed2kFileId> file = ParseEd2kFileId(ed2kLink)) {
        return QStringLiteral("ed2k|") + file->Key();
    }
    // A link that is present but not parseable falls through to the "link|" key, even with a
    // detail address.
    if (ed2kLink.isEmpty() && !detailUrl.isEmpty()) {
        return QStringLiteral("url|") + detailUrl;
    }
    if (!ed2kLink.isEmpty()) {
        return QStringLiteral("link|") + ed2kLink;
    }
    // An empty key never merges with another result.
    return QString();
}
