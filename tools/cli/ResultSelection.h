// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which results zorvane-cli prints, and in what order: the filters by size and name, the
// merging of duplicates, the sort and the limit of the command line.

#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "ResultWriter.h"
#include "core/session/ResultFilter.h"

namespace zorvane::cli {

enum class SortOrder
{
    Arrival, ///< as the results come
    Name,    ///< by name, letter case ignored
    Size     ///< largest first; results of unknown size last
};

struct SelectionOptions
{
    bool unique = false; ///< merge duplicates, the first kept
    SortOrder sort = SortOrder::Arrival;
    std::optional<qint64> minSize; ///< bytes, inclusive; results of unknown size fail it
    std::optional<qint64> maxSize; ///< bytes, inclusive; results of unknown size fail it
    QString contains; ///< part of the name, letter case and character width ignored; empty: any
    std::optional<int> limit; ///< most results printed
};

/// The key by which duplicates merge, the result list's rule (ResultMergeKey): the ed2k
/// hash (letter case ignored) and the size of a result's ed2k link, else its detail page
/// address (powerful results), else the link as it is. Empty when the result has neither:
/// such results never merge.
QString MergeKey(const ResultLine& result);

/// Results pass one at a time in arrival order. Without a sort they come out at once,
/// so that a long search prints as it goes; a sort holds them back until finish().
class ResultSelection
{
public:
    explicit ResultSelection(SelectionOptions options)
        : m_options(std::move(options)),
          m_nameFilter(m_options.contains, std::nullopt, std::nullopt)
    {}

    /// Offers the next result; returns what may be printed now (none, or the result).
    std::vector<ResultLine> offer(const ResultLine& result);
    /// Ends the list: the results held back, sorted and cut to the limit.
    std::vector<ResultLine> finish();
    /// True once the limit is reached by results already given out: no later result
    /// can be printed.
    bool full() const;

private:
    bool passesFilters(const ResultLine& result) const;
    bool holdsBack() const { return m_options.sort != SortOrder::Arrival; }

    const SelectionOptions m_options;
    /// The window's name filter: the same names pass here as in its filter line.
    const ResultFilter m_nameFilter;
    QSet<QString> m_seen;
    std::vector<ResultLine> m_held;
    int m_givenOut = 0;
};

} // namespace zorvane::cli
