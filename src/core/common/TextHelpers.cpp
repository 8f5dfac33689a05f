// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/TextHelpers.h"

namespace {

/// The character compared as a one-character text with ASCII letters folded.
bool isStopChar(QChar c, const QString& stop)
{
    // A stop text of any other length, including an empty one, matches no character, so the scan
    // in GetTextBetween then runs to the end of the source.
    if (stop.size() != 1) {
        return false;
    }
    const auto fold = [](char16_t u) -> char16_t {
        return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 'a' + 'A') : u;
    };
    return fold(c.unicode()) == fold(stop[0].unicode());
}

} // namespace

QString GetTextBetween(const QString& ASource, const QString& AStartMarker,
                       const QString& AAfterMarker, const QString& AStopChar)
{
    if (AStartMarker.isEmpty() || AAfterMarker.isEmpty()) {
        return {};
    }
    const qsizetype p = ASource.indexOf(AStartMarker);
    if (p < 0) {
        return {};
    }
    // The second marker is searched only from the end of the first. Example: source "a=1;b=2",
    // start "b", after "=", stop ";" finds "b" at 4 and "=" at 5, scans from 6 to the end and
    // returns "2".
    const qsizetype q = ASource.indexOf(AAfterMarker, p + AStartMarker.size());
    if (q < 0) {
        return {};
    }
    qsizetype end = q + AAfterMarker.size();
    const qsizetype begin = end;
    while (end < ASource.size() && !isStopChar(ASource[end], AStopChar)) {
        ++end;
    }
    return Trim(QStringView(ASource).mid(begin, end - begin));
}

QString Trim(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Code 32 and below covers the space and the C0 control characters such as tab and newline;
    // blanks above code 32, such as the no-break space, are kept.
    while (first < last && text[first].unicode() <= 32) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 32) {
        --last;
    }
    return text.mid(first, last - first).toString();
}
