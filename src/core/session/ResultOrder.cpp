// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ResultOrder.h"

#include <QCollator>
#include <QLocale>

bool LargerFirst(std::optional<qint64> a, std::optional<qint64> b)
{
    if (a.has_value() != b.has_value()) {
        return a.has_value(); // known sizes before unknown ones
    }
    return a.value_or(0) > b.value_or(0);
}

namespace {

/// The collation of Chinese names in pinyin order, letter case ignored; one per thread
/// (a collator is not to be shared between threads).
const QCollator& chineseCollator()
{
    thread_local const QCollator collator = [] {
        QCollator made(QLocale(QLocale::Chinese, QLocale::China));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

} // namespace

bool NameBefore(const QString& a, const QString& b)
{
    const int collated = chineseCollator().compare(a, b);
    if (collated != 0) {
        return collated < 0;
    }
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}
