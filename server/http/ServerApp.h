// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running server: the database, the two listeners (services and resource site),
// each with its routes and its own threads, and the shared limits. start() returns once
// both ports are bound and served; stop() (also run by the destructor) stops both
// listeners and waits for their threads.

#include <memory>
#include <string>

#include "server/http/ServerConfig.h"

namespace zorvane::server {

class ConnectionPool;
class DailyActivity;
class DailyBudget;
class HttpListener;
class HttpRouter;
class LoginCheck;
class Metrics;
class OperatorEndpoints;
class LoginLimiter;
class Registration;
class RequestRate;
class SearchResultCache;
class ServiceEndpoints;
class SiteEndpoints;
class UsageStatistics;
class WorkPool;

class ServerApp
{
public:
    explicit ServerApp(ServerConfig config);
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    /// Opens the database and binds both ports; throws std::runtime_error on failure.
    void start();
    void stop();

    int servicePort() const { return m_servicePort; }
    int sitePort() const { return m_sitePort; }
    const std::string& siteRoot() const { return m_siteRoot; }
    /// "https" with a certificate, else "http".
    const char* scheme() const;

private:
    ServerConfig m_config;
    std::unique_ptr<ConnectionPool> m_pool;
    /// The read replica of the catalogue's reads; null when they go to m_pool.
    std::unique_ptr<ConnectionPool> m_searchPool;
    /// Declared after the pools: it writes its last counts when it goes.
    std::unique_ptr<DailyActivity> m_activity;
    std::unique_ptr<LoginLimiter> m_limiter;
    std::unique_ptr<LoginCheck> m_loginCheck;
    std::unique_ptr<Registration> m_registration;
    std::unique_ptr<UsageStatistics> m_usage;
    std::unique_ptr<DailyBudget> m_detailBudget;
    std::unique_ptr<DailyBudget> m_searchBudget;
    /// Password checks and hashing; goes after the listeners, which wait for its work.
    std::unique_ptr<WorkPool> m_passwordWork;
    /// The search service's searches, shared out by address; goes after the listeners too.
    std::unique_ptr<WorkPool> m_searchWork;
    std::unique_ptr<RequestRate> m_siteSearchRate;
    std::unique_ptr<SearchResultCache> m_siteResults;
    std::unique_ptr<ServiceEndpoints> m_serviceEndpoints;
    std::unique_ptr<SiteEndpoints> m_siteEndpoints;
    std::unique_ptr<Metrics> m_metrics;
    std::unique_ptr<OperatorEndpoints> m_operatorEndpoints;
    std::unique_ptr<HttpRouter> m_serviceRoutes;
    std::unique_ptr<HttpRouter> m_siteRoutes;
    std::unique_ptr<HttpListener> m_service;
    std::unique_ptr<HttpListener> m_site;
    int m_servicePort = 0;
    int m_sitePort = 0;
    std::string m_siteRoot;
};

/// Creates the folder that will hold the database file, when missing.
void ensureDatabaseFolder(const std::string& databasePath);

} // namespace zorvane::server
