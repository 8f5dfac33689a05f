// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/SearchObjList.h"

void TSearchObjList::Add(TSearchObjPtr obj)
{
    // Every method takes this one mutex, so a worker's Add and a window's Snapshot or Count never
    // see the vector halfway through a change.
    std::lock_guard guard(m_lock);
    m_items.push_back(std::move(obj));
}

int TSearchObjList::Count() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_items.size());
}

std::vector<TSearchObjPtr> TSearchObjList::Snapshot() const
{
    std::lock_guard guard(m_lock);
    // Returns a copy of the vector of shared pointers, so the caller can walk the entries after
    // the lock is released while the records stay shared.
    return m_items;
}

void TSearchObjList::Clear()
{
    std::lock_guard guard(m_lock);
    m_items.clear();
}

namespace {
TSearchObjList& searchObjList()
{
    static TSearchObjList* const list = new TSearchObjList; // outlives static destruction
    return *list;
}
} // namespace

TSearchObjList& SearchObjList = searchObjList();
