// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The resource site on the site port: GET / (search form), GET /s.php (result pages)
// and GET /file/ID (detail pages, limited per address and day).

#include <string>

namespace zorvane::server {

class ConnectionPool;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;
class DailyActivity;
class DailyBudget;

class SiteEndpoints
{
public:
    /// `catalogue` is only read (a read replica will do); the budget keeps its own
    /// connections.
    /// `activity` counts the searches and detail pages served.
    SiteEndpoints(ConnectionPool& catalogue, DailyBudget& detailBudget, DailyActivity& activity);

    /// The public address printed in the pages; set before the server starts.
    void setSiteRoot(std::string root) { m_siteRoot = std::move(root); }

    /// Registers the routes; this object must outlive the listener.
    void install(HttpRouter& router);

private:
    void searchPage(const HttpRequest& request, HttpResponse& response) const;
    void detail(const HttpRequest& request, HttpResponse& response) const;

    ConnectionPool& m_pool;
    DailyBudget& m_detailBudget;
    DailyActivity& m_activity;
    std::string m_siteRoot;
};

} // namespace zorvane::server
