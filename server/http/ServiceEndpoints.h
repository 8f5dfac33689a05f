#pragma once

// The maker's services on the service port: POST /Login, POST /PellowinSearch,
// POST /Tongji, and the forum's pages GET / and GET/POST /register.

namespace zorvane::server {

class ConnectionPool;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;
class LoginLimiter;

class ServiceEndpoints
{
public:
    ServiceEndpoints(ConnectionPool& pool, LoginLimiter& limiter);

    /// Registers the routes; this object must outlive the listener.
    void install(HttpRouter& router);

private:
    void login(const HttpRequest& request, HttpResponse& response);
    void search(const HttpRequest& request, HttpResponse& response);
    void usageReport(const HttpRequest& request, HttpResponse& response);
    void registerAccount(const HttpRequest& request, HttpResponse& response);

    ConnectionPool& m_pool;
    LoginLimiter& m_limiter;
};

} // namespace zorvane::server
