// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/SizeBytes.h"

#include <limits>

#include <QString>

#include "protocol/QtText.h"
#include "protocol/ResourceSite.h"

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
__extension__ typedef __int128 Int128; // GCC and Clang; keeps -Wpedantic quiet
constexpr int kMaxFractionDigits = 18; // beyond 2^40 * 10^-18: far below one byte

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

/// A decimal number as a whole part and up to 18 fraction digits.
struct Decimal
{
    qint64 whole = 0;
    qint64 fraction = 0;      ///< the fraction digits read as an integer
    qint64 fractionScale = 1; ///< 10 ^ (count of fraction digits kept)
    bool hasFraction = false;
};

/// Adds one digit to `value`; false on overflow.
bool appendDigit(qint64& value, QChar c)
{
    const int digit = c.unicode() - '0';
    if (value > (kMax - digit) / 10) {
        return false;
    }
    value = value * 10 + digit;
    return true;
}

void appendFractionDigit(Decimal& number, QChar c)
{
    number.hasFraction = true;
    if (number.fractionScale < 1000000000000000000LL) { // 10^18: keep 18 digits
        number.fraction = number.fraction * 10 + (c.unicode() - '0');
        number.fractionScale *= 10;
    }
}

qsizetype digitRun(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && isAsciiDigit(text.at(end))) {
        ++end;
    }
    return end - from;
}

/// Reads a number at `pos`; `groups` allows "1,234,567.89" and a decimal comma. Moves
/// `pos` behind it. Empty when there is no digit at `pos` or the whole part overflows.
std::optional<Decimal> readNumber(QStringView text, qsizetype& pos, bool groups)
{
    Decimal number;
    const qsizetype digits = digitRun(text, pos);
    if (digits == 0) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < digits; ++i) {
        if (!appendDigit(number.whole, text.at(pos + i))) {
            return std::nullopt;
        }
    }
    pos += digits;
    if (groups) {
        // ",ddd" followed by anything but a digit groups thousands; other commas separate
        // the decimals (and end the number).
        while (pos < text.size() && text.at(pos) == QLatin1Char(',')) {
            const qsizetype run = digitRun(text, pos + 1);
            if (run == 0) {
                return number; // "3 ,": the comma is not part of the number
            }
            if (run != 3) {
                for (qsizetype i = 0; i < run; ++i) {
                    appendFractionDigit(number, text.at(pos + 1 + i));
                }
                pos += 1 + run;
                return number;
            }
            for (qsizetype i = 0; i < 3; ++i) {
                if (!appendDigit(number.whole, text.at(pos + 1 + i))) {
                    return std::nullopt;
                }
            }
            pos += 4;
        }
    }
    if (pos < text.size() && text.at(pos) == QLatin1Char('.')) {
        const qsizetype run = digitRun(text, pos + 1);
        if (run == 0) {
            return std::nullopt; // "1." is no number
        }
        for (qsizetype i = 0; i < run; ++i) {
            appendFractionDigit(number, text.at(pos + 1 + i));
        }
        pos += 1 + run;
    }
    return number;
}

/// number × unit rounded to the nearest integer; empty on overflow.
std::optional<qint64> scale(const Decimal& number, qint64 unit)
{
    if (number.whole > kMax / unit) {
        return std::nullopt;
    }
    const qint64 whole = number.whole * unit;
    // fraction < scale <= 10^18 and unit <= 2^40: the product needs 128 bits.
    const Int128 part = (static_cast<Int128>(number.fraction) * unit * 2 + number.fractionScale) /
                        (static_cast<Int128>(number.fractionScale) * 2);
    if (part > kMax - whole) {
        return std::nullopt;
    }
    return whole + static_cast<qint64>(part);
}

/// The power of 1024 of a unit prefix letter; 0 when it is none.
qint64 prefixUnit(QChar letter)
{
    switch (letter.toLower().unicode()) {
    case 'k':
        return qint64(1) << 10;
    case 'm':
        return qint64(1) << 20;
    case 'g':
        return qint64(1) << 30;
    case 't':
        return qint64(1) << 40;
    default:
        return 0;
    }
}

/// The unit a size text writes; 0 when the letters name none.
qint64 textUnit(QStringView letters)
{
    for (const char* name : {"b", "byte", "bytes"}) {
        if (letters.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return 1;
        }
    }
    if (letters.isEmpty()) {
        return 0;
    }
    const qint64 unit = prefixUnit(letters.at(0));
    const QStringView rest = letters.mid(1);
    if (unit != 0 &&
        (rest.isEmpty() || rest.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ||
         rest.compare(QLatin1String("ib"), Qt::CaseInsensitive) == 0)) {
        return unit;
    }
    return 0;
}

qsizetype skipSpaces(QStringView text, qsizetype pos)
{
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    return pos;
}

} // namespace

std::optional<qint64> SizeTextBytes(QStringView sizeText)
{
    static const QString kLabel = zorvane::protocol::toQString(zorvane::protocol::kSizeLabel);
    const qsizetype label = sizeText.indexOf(kLabel);
    qsizetype pos = skipSpaces(sizeText, label < 0 ? 0 : label + kLabel.size());
    const std::optional<Decimal> number = readNumber(sizeText, pos, true);
    if (!number) {
        return std::nullopt;
    }
    pos = skipSpaces(sizeText, pos);
    qsizetype end = pos;
    while (end < sizeText.size() && isAsciiLetter(sizeText.at(end))) {
        ++end;
    }
    const QStringView letters = sizeText.mid(pos, end - pos);
    // "Byte(s)" as FormatFileSize writes it: the letters are "Byte".
    const qint64 unit = textUnit(letters);
    if (unit == 0) {
        return std::nullopt;
    }
    return scale(*number, unit);
}

std::optional<qint64> ParseSizeOption(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const std::optional<Decimal> number = readNumber(text, pos, false);
    if (!number) {
        return std::nullopt;
    }
    const QStringView suffix = text.mid(pos);
    if (suffix.isEmpty()) {
        if (number->hasFraction) {
            return std::nullopt; // bytes are whole
        }
        return number->whole;
    }
    const qint64 unit = prefixUnit(suffix.at(0));
    const QStringView rest = suffix.mid(1);
    if (unit == 0 ||
        !(rest.isEmpty() || rest.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ||
          rest.compare(QLatin1String("ib"), Qt::CaseInsensitive) == 0)) {
        return std::nullopt;
    }
    return scale(*number, unit);
}
