// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sizes in bytes: read from the size texts the result list shows, and from the size
// options of zorvane-cli.

#include <optional>

#include <QStringView>
#include <QtGlobal>

/// The size in bytes that a size text states: the number after "文件大小：" when the text
/// has that label, else the number at its start (blanks skipped), followed by a unit —
/// B, Byte, Bytes, Byte(s), K, KB, KiB, M, MB, MiB, G, GB, GiB, T, TB or TiB in any case,
/// in powers of 1024, with or without blanks before it. The number is ASCII digits with
/// an optional fraction; a comma before exactly three digits groups thousands
/// ("1,234.56 MB"), any other comma is a decimal separator ("1,50 KB" as FormatFileSize
/// writes it in such a locale). Rounded to the nearest byte. Empty when the text states
/// no such size or the size does not fit in 63 bits.
/// E.g. "文件大小：1.5 GB" → 1610612736, "700 MB" → 734003200, "1023 Byte(s) " → 1023.
std::optional<qint64> SizeTextBytes(QStringView sizeText);

/// A size option: ASCII digits, or digits with a fraction and a suffix K, M, G or T (any
/// case, powers of 1024, an optional B or iB after it); no suffix means bytes and then
/// the number must be whole. Blanks around it are allowed. Rounded to the nearest byte.
/// Empty when the text is not such a size or the size does not fit in 63 bits.
/// E.g. "700M" → 734003200, "4.5G" → 4831838208, "123" → 123.
std::optional<qint64> ParseSizeOption(QStringView text);
