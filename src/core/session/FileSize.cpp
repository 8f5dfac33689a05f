// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/FileSize.h"

#include <cstdint>
#include <limits>

#include <QLocale>

namespace {

/// Reads the leading integer of `text` the way the size field is meant: spaces, one
/// sign, digits; stops at the first other character. Saturates instead of overflowing.
/// `digits` (when given) tells whether there was any digit.
std::int64_t leadingInteger(const QString& text, bool* digits = nullptr)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos) == QLatin1Char(' ')) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() &&
        (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    if (digits != nullptr) {
        *digits = pos < text.size() && text.at(pos) >= QLatin1Char('0') &&
                  text.at(pos) <= QLatin1Char('9');
    }
    for (; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        const int digit = c.unicode() - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

QString scaled(std::int64_t value, double unit, const char* suffix)
{
    // Two decimals with the system's decimal separator, no digit grouping.
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(value) / unit, 'f', 2) + QLatin1String(suffix);
}

} // namespace

QString FormatFileSize(const QString& AText)
{
    const std::int64_t value = leadingInteger(AText);
    if (value >= 1073741824) {
        return scaled(value, 1073741824.0, " GB ");
    }
    if (value >= 1048576) {
        return scaled(value, 1048576.0, " MB ");
    }
    if (value >= 1024) {
        return scaled(value, 1024.0, " KB ");
    }
    return QString::number(value) + QLatin1String(" Byte(s) ");
}

std::optional<qint64> FileSizeBytes(const QString& AText)
{
    bool digits = false;
    const std::int64_t value = leadingInteger(AText, &digits);
    if (!digits || value < 0 || value == std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return value;
}
