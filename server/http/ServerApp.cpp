#include "server/http/ServerApp.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>

#include <httplib.h>

#include "server/domain/DailyBudget.h"
#include "server/domain/LoginCheck.h"
#include "server/domain/LoginLimiter.h"
#include "server/domain/Registration.h"
#include "server/domain/UsageStatistics.h"
#include "server/http/RequestLog.h"
#include "server/http/ServiceEndpoints.h"
#include "server/http/SiteEndpoints.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

// Bodies above this size are refused before they are read into memory.
constexpr std::size_t kMaxBody = 64 * 1024;

int bindPort(httplib::Server& server, const std::string& host, int port, const char* what)
{
    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error(std::string("cannot listen on ") + host + ":" +
                                 std::to_string(port) + " for the " + what +
                                 " (in use, or the address is not local)");
    }
    return bound;
}

void configure(httplib::Server& server, const std::string& listener)
{
    // Address reuse for a quick restart, but no shared port: httplib's default
    // (SO_REUSEPORT) would let a second server start on a busy port without a word.
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Replies go out as header and body writes; without this, small replies wait for
    // the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_max_count(100);
    installRequestLog(server, listener);
    server.set_exception_handler(
        [listener](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "%s: internal error: %s\n", listener.c_str(), what.c_str());
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
        });
}

} // namespace

void ensureDatabaseFolder(const std::string& databasePath)
{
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

void ServerApp::start()
{
    ensureDatabaseFolder(m_config.databasePath);
    m_pool = std::make_unique<ConnectionPool>(m_config.databasePath);
    m_limiter = std::make_unique<LoginLimiter>(*m_pool, m_config.loginFailures);
    m_loginCheck = std::make_unique<LoginCheck>(*m_pool, *m_limiter);
    m_registration = std::make_unique<Registration>(*m_pool, m_config.registerLimit);
    m_usage =
        std::make_unique<UsageStatistics>(*m_pool, m_config.reportLimit, m_config.reportPairs);
    m_detailBudget = std::make_unique<DailyBudget>(*m_pool, "detail-address", m_config.detailLimit);
    m_searchBudget = std::make_unique<DailyBudget>(*m_pool, "search-address", m_config.searchLimit);
    m_serviceEndpoints = std::make_unique<ServiceEndpoints>(
        *m_pool, ServiceRules{*m_loginCheck, *m_registration, *m_usage, *m_searchBudget});
    m_siteEndpoints = std::make_unique<SiteEndpoints>(*m_pool, *m_detailBudget);

    m_service = std::make_unique<httplib::Server>();
    m_site = std::make_unique<httplib::Server>();
    configure(*m_service, "service");
    configure(*m_site, "site");
    m_servicePort = bindPort(*m_service, m_config.bind, m_config.servicePort, "services");
    m_sitePort = bindPort(*m_site, m_config.bind, m_config.sitePort, "resource site");

    m_siteRoot = m_config.siteRoot;
    if (m_siteRoot.empty()) {
        const bool anyAddress = m_config.bind == "0.0.0.0" || m_config.bind == "::";
        const std::string host = anyAddress ? "127.0.0.1"
                                 : m_config.bind.find(':') != std::string::npos
                                     ? "[" + m_config.bind + "]"
                                     : m_config.bind;
        m_siteRoot = "http://" + host + ":" + std::to_string(m_sitePort);
    }
    m_siteEndpoints->setSiteRoot(m_siteRoot);
    m_serviceEndpoints->install(*m_service);
    m_siteEndpoints->install(*m_site);

    m_serviceThread = std::thread([this] { m_service->listen_after_bind(); });
    m_siteThread = std::thread([this] { m_site->listen_after_bind(); });
    // stop() can only end a listener that has begun to run.
    while (!m_service->is_running() || !m_site->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ServerApp::stop()
{
    if (m_service) {
        m_service->stop();
    }
    if (m_site) {
        m_site->stop();
    }
    if (m_serviceThread.joinable()) {
        m_serviceThread.join();
    }
    if (m_siteThread.joinable()) {
        m_siteThread.join();
    }
}

} // namespace zorvane::server
