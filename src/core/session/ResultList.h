// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The results of the window's list from the top down, kept apart from their panels so
// that the list can be sorted, merged and copied as a whole and its panels built again
// from it.

#include <deque>
#include <optional>

#include <QStringList>

#include "core/session/ResultData.h"

/// One result of the list.
struct ResultEntry
{
    int Id = 0;     ///< unique within the window's lifetime; finds the entry's panel
    int Number = 0; ///< n in its panel's control names, kept when the list is rebuilt
    TResultPanelData Data;
    std::optional<qint64> Bytes; ///< size in bytes, when known
    bool Fetching = false;       ///< its address is being fetched
    QString FetchFailure;        ///< why its address could not be fetched, until it is
};

class ResultList
{
public:
    /// From the top down.
    const std::deque<ResultEntry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    /// Puts a new result above all others and gives it its id.
    const ResultEntry& addOnTop(int number, TResultPanelData data, std::optional<qint64> bytes);
    /// Puts a new result below all others and gives it its id.
    const ResultEntry& addAtBottom(int number, TResultPanelData data, std::optional<qint64> bytes);
    /// The entry with `id`, or nullptr.
    ResultEntry* find(int id);
    const ResultEntry* find(int id) const;

    /// Largest first (reversed: smallest first), results of unknown size last either way;
    /// equal ones keep their order.
    void sortBySize(bool reversed = false);
    /// By name (NameBefore: pinyin order, letter case ignored), or the other way round;
    /// equal ones keep their order.
    void sortByName(bool reversed = false);
    /// Results with the same merge key (ResultMergeKey of address and detail page) become
    /// one: the highest in the list stays. Returns how many went.
    int mergeDuplicates();

    /// Every address known, from the top down; results without one are left out.
    QStringList knownAddresses() const;

private:
    std::deque<ResultEntry> m_entries;
    int m_nextId = 1;
};
