// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When two results are the same file: the rule by which the result list and zorvane-cli
// merge duplicates, and by which the client remembers the files already taken.

#include <optional>

#include <QString>
#include <QStringView>

/// The file an ed2k file link names: its MD4 hash (upper case) and its size in bytes as the
/// link writes it.
struct Ed2kFileId
{
    QString Hash;
    QString Size;

    /// "HASH|size": one text for both.
    QString Key() const { return Hash + QLatin1Char('|') + Size; }
    friend bool operator==(const Ed2kFileId&, const Ed2kFileId&) = default;
};

/// Hash and size of "ed2k://|file|name|size|hash|..." (the scheme and "file" in any case);
/// empty when `link` is not such a link or its hash is empty.
std::optional<Ed2kFileId> ParseEd2kFileId(QStringView link);

/// The key by which duplicates merge: "ed2k|" + hash and size of an ed2k file link; else,
/// for a result without a link, "url|" + its detail page address (powerful results whose
/// address was not fetched); else "link|" + the link as it is. Empty when the result has
/// neither link nor detail address: such results never merge.
QString ResultMergeKey(const QString& ed2kLink, const QString& detailUrl);
