#pragma once

// The resource site on the site port: GET / (search form), GET /s.php (result pages)
// and GET /file/ID (detail pages, limited per address and day).

#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace zorvane::server {

class ConnectionPool;
class DailyBudget;

class SiteEndpoints
{
public:
    SiteEndpoints(ConnectionPool& pool, DailyBudget& detailBudget);

    /// The public address printed in the pages; set before the server starts.
    void setSiteRoot(std::string root) { m_siteRoot = std::move(root); }

    /// Registers the routes; this object must outlive the server.
    void install(httplib::Server& server);

private:
    void searchPage(const httplib::Request& request, httplib::Response& response) const;
    void detail(const httplib::Request& request, httplib::Response& response) const;

    ConnectionPool& m_pool;
    DailyBudget& m_detailBudget;
    std::string m_siteRoot;
};

} // namespace zorvane::server
