#pragma once

// The program's settings and the process-wide list of powerful-search results.
//
// The settings are constants whose embedded defaults point at the companion service on
// loopback. When the program is loaded, ZORVANE_SERVICE_URL (the maker's services) and
// ZORVANE_SITE_URL (the resource site), each "scheme://host[:port]" without a trailing
// slash, replace the defaults.

#include <mutex>
#include <vector>

#include <QByteArray>

#include "common/UnitTypeDefs.h"

inline constexpr const char* kDefaultServiceRoot = "http://127.0.0.1:18720";
inline constexpr const char* kDefaultSiteRoot = "http://127.0.0.1:18721";

/// Results on one page of the resource site.
inline constexpr int PageSize = 10;

/// Root of the maker's services, e.g. "http://127.0.0.1:18720".
QByteArray ServiceRoot();
/// ServiceRoot() + "/Login".
QByteArray LoginServiceUrl();
/// ServiceRoot() + "/Tongji".
QByteArray StatServiceUrl();
/// ServiceRoot() + "/PellowinSearch".
QByteArray SearchServiceUrl();
/// Root of the resource site, e.g. "http://127.0.0.1:18721".
QByteArray SiteRoot();

/// Reads the environment again. Runs once when the program is loaded; tests call it
/// after changing the variables while no worker runs.
void LoadSettings();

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
