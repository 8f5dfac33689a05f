#pragma once

// The maker's services on the service port: POST /Login, POST /PellowinSearch,
// POST /Tongji, and the forum's pages GET / and GET/POST /register.

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace zorvane::server {

class ConnectionPool;
class DailyBudget;
class LoginCheck;
class Registration;
class UsageStatistics;

/// The rules the services answer by; each must outlive the endpoints.
struct ServiceRules
{
    LoginCheck& login;
    Registration& registration;
    UsageStatistics& usage;
    DailyBudget& searchBudget; ///< results per address and day
};

class ServiceEndpoints
{
public:
    ServiceEndpoints(ConnectionPool& pool, ServiceRules rules);

    /// Registers the routes; this object must outlive the server.
    void install(httplib::Server& server);

private:
    void login(const httplib::Request& request, httplib::Response& response);
    void search(const httplib::Request& request, httplib::Response& response);
    void usageReport(const httplib::Request& request, httplib::Response& response);
    void registerAccount(const httplib::Request& request, httplib::Response& response);

    ConnectionPool& m_pool;
    ServiceRules m_rules;
};

} // namespace zorvane::server
