// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The resource site on the site port: GET / (search form), GET /s.php (result pages,
// limited per address and minute) and GET /file/ID (detail pages, limited per address
// and day).

#include <string>

#include "server/domain/Catalogue.h"

namespace zorvane::server {

class ConnectionPool;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;
class DailyActivity;
class DailyBudget;
class RequestRate;
class SearchResultCache;

class SiteEndpoints
{
public:
    /// `catalogue` is only read (a read replica will do); the budget keeps its own
    /// connections. `searchRate` limits the result pages of each address; `results`
    /// keeps the result lists that the pages of one keyword are cut from; `activity`
    /// counts the searches and detail pages served.
    SiteEndpoints(ConnectionPool& catalogue, DailyBudget& detailBudget, RequestRate& searchRate,
                  SearchResultCache& results, DailyActivity& activity);

    /// The public address printed in the pages; set before the server starts.
    void setSiteRoot(std::string root) { m_siteRoot = std::move(root); }
    /// The work of one search; set before the server starts.
    void setSearchBounds(const SearchBounds& bounds) { m_searchBounds = bounds; }

    /// Registers the routes; this object must outlive the listener.
    void install(HttpRouter& router);

private:
    void searchPage(const HttpRequest& request, HttpResponse& response) const;
    void detail(const HttpRequest& request, HttpResponse& response) const;

    ConnectionPool& m_pool;
    DailyBudget& m_detailBudget;
    RequestRate& m_searchRate;
    SearchResultCache& m_results;
    DailyActivity& m_activity;
    std::string m_siteRoot;
    SearchBounds m_searchBounds;
};

} // namespace zorvane::server
