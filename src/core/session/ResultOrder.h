// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The orders in which the result list and zorvane-cli sort results.

#include <optional>

#include <QString>

/// Largest first; results of unknown size after all others. A strict weak order.
bool LargerFirst(std::optional<qint64> a, std::optional<qint64> b);

/// By name as users of Chinese software expect: Chinese names in pinyin order, numbers by
/// their value, letter case ignored; names equal so in their exact order.
bool NameBefore(const QString& a, const QString& b);
