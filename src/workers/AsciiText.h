#pragma once

// Text comparisons that ignore the case of the ASCII letters A-Z only; every other
// character, non-ASCII letters included, compares exactly.

#include <QStringView>

namespace zorvane::workers {

/// True when `a` and `b` are equal with A-Z folded to a-z.
bool sameTextAscii(QStringView a, QStringView b);

/// Index of the first occurrence of `needle` in `text` at or after `from`, A-Z folded
/// to a-z; -1 when there is none.
qsizetype indexOfAscii(QStringView text, QStringView needle, qsizetype from = 0);

} // namespace zorvane::workers
