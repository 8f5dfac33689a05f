// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ResultList.h"

#include <algorithm>
#include <utility>

#include <QSet>

#include "core/session/MergeKey.h"
#include "core/session/ResultOrder.h"

const ResultEntry& ResultList::addOnTop(int number, TResultPanelData data,
                                        std::optional<qint64> bytes)
{
    // m_nextId grows with every add and clear() leaves it as it is, so ids stay unique after the
    // list is emptied: after ids 1 to 3 and clear(), the next add gets 4.
    m_entries.push_front(ResultEntry{m_nextId++, number, std::move(data), bytes, false});
    // The reference points at an element that a later sort or merge may move or erase, so it is
    // only for immediate use.
    return m_entries.front();
}

const ResultEntry& ResultList::addAtBottom(int number, TResultPanelData data,
                                           std::optional<qint64> bytes)
{
    m_entries.push_back(ResultEntry{m_nextId++, number, std::move(data), bytes, false});
    return m_entries.back();
}

ResultEntry* ResultList::find(int id)
{
    // Both overloads share one search; casting away const is valid here because this list is not
    // const.
    return const_cast<ResultEntry*>(std::as_const(*this).find(id));
}

const ResultEntry* ResultList::find(int id) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [id](const ResultEntry& entry) { return entry.Id == id; });
    return found == m_entries.end() ? nullptr : &*found;
}

void ResultList::sortBySize(bool reversed)
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [reversed](const ResultEntry& a, const ResultEntry& b) {
                         // Both sizes known and reversed means ascending; when either is unknown,
                         // LargerFirst decides and puts the known one first, so sizes 5, unknown
                         // and 2 become 2, 5, unknown.
                         if (reversed && a.Bytes && b.Bytes) {
                             return *a.Bytes < *b.Bytes;
                         }
                         return LargerFirst(a.Bytes, b.Bytes); // unknown sizes last
                     });
}

void ResultList::sortByName(bool reversed)
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [reversed](const ResultEntry& a, const ResultEntry& b) {
                         // Swapping the arguments rather than negating the result keeps equal
                         // names false both ways, so stable_sort keeps their order.
                         return reversed ? NameBefore(b.Data.Name, a.Data.Name)
                                         : NameBefore(a.Data.Name, b.Data.Name);
                     });
}

int ResultList::mergeDuplicates()
{
    QSet<QString> seen;
    const auto before = m_entries.size();
    const auto duplicate = [&seen](const ResultEntry& entry) {
        const QString key = ResultMergeKey(entry.Data.Address, entry.Data.DetailUrl);
        // Entries without a merge key are never merged, however many there are.
        if (key.isEmpty()) {
            return false;
        }
        if (seen.contains(key)) {
            return true;
        }
        seen.insert(key);
        return false;
    };
    // remove_if visits the entries in order, so the first of each key stays.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), duplicate), m_entries.end());
    // The drop in size counts the entries erased.
    return static_cast<int>(before - m_entries.size());
}

QStringList ResultList::knownAddresses() const
{
    QStringList addresses;
    for (const ResultEntry& entry : m_entries) {
        // A powerful result has an empty address until it is fetched, so it is left out.
        if (!entry.Data.Address.isEmpty()) {
            addresses << entry.Data.Address;
        }
    }
    return addresses;
}
