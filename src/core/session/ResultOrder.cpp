// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ResultOrder.h"

bool LargerFirst(std::optional<qint64> a, std::optional<qint64> b)
{
    if (a.has_value() != b.has_value()) {
        return a.has_value(); // known sizes before unknown ones
    }
    return a.value_or(0) > b.value_or(0);
}

bool NameBefore(const QString& a, const QString& b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}
