// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The maker's services on the service port: POST /Login, POST /PellowinSearch,
// POST /Tongji, and the forum's pages GET / and GET/POST /register.

#include <string>

#include "server/domain/Catalogue.h"

namespace zorvane::server {

class ConnectionPool;
class DailyActivity;
class DailyBudget;
class HttpRouter;
struct HttpRequest;
struct HttpResponse;
class LoginCheck;
class Registration;
class UsageStatistics;
class WorkPool;

/// The rules the services answer by; each must outlive the endpoints.
struct ServiceRules
{
    LoginCheck& login;
    Registration& registration;
    UsageStatistics& usage;
    DailyBudget& searchBudget; ///< results per address and day
    DailyActivity& activity;   ///< searches answered, for the stats command
    /// Where passwords are checked and hashed (logins, registrations): off the listener's
    /// threads, a few at a time.
    WorkPool& passwordWork;
    /// Where searches run: off the listener's threads, shared out fairly by address.
    WorkPool& searchWork;
    SearchBounds searchBounds; ///< the work of one search
};

class ServiceEndpoints
{
public:
    /// `catalogue` serves the searches only (a read replica will do); the rules keep
    /// their own connections.
    ServiceEndpoints(ConnectionPool& catalogue, ServiceRules rules);

    /// Registers the routes; this object must outlive the listener.
    void install(HttpRouter& router);

private:
    void login(const HttpRequest& request, HttpResponse& response);
    void search(const HttpRequest& request, HttpResponse& response);
    /// Searches for `words` (all of the catalogue when empty) on `address`'s budget.
    void answerSearch(const std::string& words, const std::string& address, HttpResponse& response);
    void usageReport(const HttpRequest& request, HttpResponse& response);
    void registerAccount(const HttpRequest& request, HttpResponse& response);

    ConnectionPool& m_pool;
    ServiceRules m_rules;
};

} // namespace zorvane::server
