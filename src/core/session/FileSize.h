// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Size texts of the result list.

#include <optional>

#include <QString>

/// The size text for a byte count written as text: leading spaces skipped, an optional
/// sign, then the decimal digits up to the first other character (none: 0). From 1 KiB
/// on two decimals and KB/MB/GB, else the count and "Byte(s)"; every text ends with a
/// blank, e.g. "1.50 KB ", "1023 Byte(s) ".
QString FormatFileSize(const QString& AText);

/// The byte count FormatFileSize reads from AText, when AText states one: empty when no
/// digit follows the leading spaces and sign, when the count is negative, or when it does
/// not fit in 63 bits.
std::optional<qint64> FileSizeBytes(const QString& AText);
