// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process-wide list of powerful-search results.

#include <mutex>
#include <vector>

#include "core/common/SharedRecords.h"

/// A list with a lock of its own, taken for every operation.
class TSearchObjList
{
public:
    void Add(TSearchObjPtr obj);
    int Count() const;
    /// A copy of the entries, taken under the lock.
    std::vector<TSearchObjPtr> Snapshot() const;
    /// Empties the list under its lock (shutdown).
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<TSearchObjPtr> m_items;
};

/// Every resource found by a powerful search since the program started. The object
/// outlives static destruction so that a worker's late add still finds it.
extern TSearchObjList& SearchObjList;
