/*
 * Compares UTF-16 code units with only A-Z folded to a-z. foldAscii maps a single unit, sameAt
 * checks a needle at a given offset unit by unit, and both exported functions build on sameAt,
 * after first checking the lengths or the bounds.
 */
#include "workers/AsciiText.h"

namespace zorvane::workers {

namespace {

char16_t foldAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + (u'a' - u'A')) : u;
}

bool sameAt(QStringView text, qsizetype at, QStringView needle)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (foldAscii(text[at + i]) != foldAscii(needle[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool sameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && sameAt(a, 0, b);
}

qsizetype indexOfAscii(QStringView text, QStringView needle, qsizetype from)
{
    if (from < 0) {
        from = 0;
    }
    // The loop bound keeps sameAt inside text; an empty needle matches at from, and a from past
    // the end of text gives -1.
    for (qsizetype at = from; at + needle.size() <= text.size(); ++at) {
        if (sameAt(text, at, needle)) {
            return at;
        }
    }
    return -1;
}

} // namespace zorvane::workers
