// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/ServerApp.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/domain/DailyActivity.h"
#include "server/domain/DailyBudget.h"
#include "server/domain/LoginCheck.h"
#include "server/domain/LoginLimiter.h"
#include "server/domain/Registration.h"
#include "server/domain/RequestRate.h"
#include "server/domain/SearchResultCache.h"
#include "server/domain/UsageStatistics.h"
#include "server/http/HttpListener.h"
#include "server/http/HttpRouter.h"
#include "server/http/Metrics.h"
#include "server/http/OperatorEndpoints.h"
#include "server/http/ServiceEndpoints.h"
#include "server/http/SiteEndpoints.h"
#include "server/http/WorkPool.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

/// Certificate chains and keys in PEM are a few KiB; a file past this is not one (and one
/// such as /dev/zero would never end).
constexpr std::size_t kMaxPemBytes = 1024 * 1024;

std::string readPemFile(const std::string& path, const char* what)
{
    std::ifstream file(path, std::ios::binary);
    std::string text(kMaxPemBytes + 1, '\0');
    if (!file) {
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path);
    }
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path);
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxPemBytes) {
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path +
                                 ": larger than 1 MiB, not a PEM file");
    }
    return text;
}

/// The certificate and key of the configuration; empty without them.
TlsCredentials readTlsCredentials(const ServerConfig& config)
{
    if (config.tlsCertificateFile.empty()) {
        return {};
    }
    return {readPemFile(config.tlsCertificateFile, "certificate"),
            readPemFile(config.tlsKeyFile, "key")};
}

int bindListener(HttpListener& listener, const std::string& host, int port, const char* what)
{
    try {
        return listener.bind(host, port);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 " for the " + what + ": " + error.what());
    }
}

} // namespace

void ensureDatabaseFolder(const std::string& databasePath)
{
    if (isPostgresAddress(databasePath)) {
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(databasePath).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
}

ServerApp::ServerApp(ServerConfig config) : m_config(std::move(config))
{}

ServerApp::~ServerApp()
{
    stop();
}

const char* ServerApp::scheme() const
{
    return m_config.tlsCertificateFile.empty() ? "http" : "https";
}

void ServerApp::start()
{
    const TlsCredentials tls = readTlsCredentials(m_config);
    ensureDatabaseFolder(m_config.databasePath);
    // The pool that reads the catalogue keeps the rows and the long posting lists its
    // searches read, where reading them costs a round trip to the database.
    const auto megabytesFor = [](const std::string& address, std::int64_t megabytes) {
        return isPostgresAddress(address) ? static_cast<std::size_t>(megabytes) * 1024 * 1024 : 0;
    };
    const std::string& searched =
        m_config.searchDatabase.empty() ? m_config.databasePath : m_config.searchDatabase;
    const std::size_t rowBytes = megabytesFor(searched, m_config.rowCacheMegabytes);
    const std::size_t postingBytes = megabytesFor(searched, m_config.postingCacheMegabytes);
    if (m_config.searchDatabase.empty()) {
        m_pool = std::make_unique<ConnectionPool>(
            m_config.databasePath, 16, ConnectionPool::Schema::Ensure, rowBytes, postingBytes);
    } else {
        m_pool = std::make_unique<ConnectionPool>(m_config.databasePath);
        m_searchPool = std::make_unique<ConnectionPool>(
            m_config.searchDatabase, 16, ConnectionPool::Schema::Expect, rowBytes, postingBytes);
    }
    ConnectionPool& catalogueReads = m_searchPool ? *m_searchPool : *m_pool;
    m_limiter = std::make_unique<LoginLimiter>(*m_pool, m_config.loginFailures);
    m_loginCheck = std::make_unique<LoginCheck>(*m_pool, *m_limiter);
    m_registration = std::make_unique<Registration>(*m_pool, m_config.registerLimit);
    m_usage =
        std::make_unique<UsageStatistics>(*m_pool, m_config.reportLimit, m_config.reportPairs);
    m_detailBudget = std::make_unique<DailyBudget>(*m_pool, "detail-address", m_config.detailLimit);
    m_searchBudget = std::make_unique<DailyBudget>(*m_pool, "search-address", m_config.searchLimit);
    // Each check takes 64 MiB and some 50 ms: a flood of them waits behind the cheap
    // requests (niceness 10).
    m_passwordWork = std::make_unique<WorkPool>(
        "password", WorkPool::Bounds{m_config.passwordThreads, m_config.passwordQueue,
                                     m_config.passwordQueue, m_config.passwordThreads, 10});
    // One address's searches take one turn per round, and a few of the threads at most.
    m_searchWork = std::make_unique<WorkPool>(
        "search",
        WorkPool::Bounds{m_config.searchThreads, m_config.searchQueue,
                         m_config.searchQueuePerAddress, m_config.searchThreadsPerAddress, 0});
    m_activity = std::make_unique<DailyActivity>(*m_pool);
    m_serviceEndpoints = std::make_unique<ServiceEndpoints>(
        catalogueReads, ServiceRules{*m_loginCheck, *m_registration, *m_usage, *m_searchBudget,
                                     *m_activity, *m_passwordWork, *m_searchWork,
                                     SearchBounds::forCandidates(
                                         static_cast<std::size_t>(m_config.searchCandidates))});
    m_siteSearchRate = std::make_unique<RequestRate>(m_config.siteSearchLimit);
    m_siteResults = std::make_unique<SearchResultCache>(
        static_cast<std::size_t>(m_config.siteCacheMegabytes) * 1024 * 1024);
    m_siteEndpoints = std::make_unique<SiteEndpoints>(
        catalogueReads, *m_detailBudget, *m_siteSearchRate, *m_siteResults, *m_activity);

    m_serviceRoutes = std::make_unique<HttpRouter>();
    m_siteRoutes = std::make_unique<HttpRouter>();
    m_service = std::make_unique<HttpListener>("service", *m_serviceRoutes, m_config.limits, tls,
                                               m_config.trustedProxies);
    m_site = std::make_unique<HttpListener>("site", *m_siteRoutes, m_config.limits, tls,
                                            m_config.trustedProxies);
    m_metrics = std::make_unique<Metrics>();
    m_operatorEndpoints = std::make_unique<OperatorEndpoints>(
        *m_pool, m_searchPool.get(), *m_metrics, MetricsAccess(m_config.metricsFrom));
    m_operatorEndpoints->watch(*m_service, "service");
    m_operatorEndpoints->watch(*m_site, "site");
    m_operatorEndpoints->watch(*m_passwordWork);
    m_operatorEndpoints->watch(*m_searchWork);
    m_service->observe(*m_metrics);
    m_site->observe(*m_metrics);
    // Routes and site root are complete before either listener serves.
    m_serviceEndpoints->install(*m_serviceRoutes);
    m_siteEndpoints->install(*m_siteRoutes);
    m_operatorEndpoints->install(*m_serviceRoutes);
    m_operatorEndpoints->install(*m_siteRoutes);
    m_servicePort = bindListener(*m_service, m_config.bind, m_config.servicePort, "services");
    m_sitePort = bindListener(*m_site, m_config.bind, m_config.sitePort, "resource site");

    m_siteRoot = m_config.siteRoot;
    if (m_siteRoot.empty()) {
        const bool anyAddress = m_config.bind == "0.0.0.0" || m_config.bind == "::";
        const std::string host = anyAddress ? "127.0.0.1"
                                 : m_config.bind.find(':') != std::string::npos
                                     ? "[" + m_config.bind + "]"
                                     : m_config.bind;
        m_siteRoot = std::string(scheme()) + "://" + host + ":" + std::to_string(m_sitePort);
    }
    m_siteEndpoints->setSiteRoot(m_siteRoot);
    m_siteEndpoints->setSearchBounds(
        SearchBounds::forCandidates(static_cast<std::size_t>(m_config.searchCandidates)));
    m_service->serve();
    m_site->serve();
}

void ServerApp::stop()
{
    // What still waits for a thread is answered 503 at once; what runs is waited for.
    for (WorkPool* pool : {m_searchWork.get(), m_passwordWork.get()}) {
        if (pool != nullptr) {
            pool->close();
        }
    }
    if (m_service) {
        m_service->stop();
    }
    if (m_site) {
        m_site->stop();
    }
}

} // namespace zorvane::server
