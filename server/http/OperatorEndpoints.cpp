// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/OperatorEndpoints.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "server/domain/Catalogue.h"
#include "server/http/HttpListener.h"
#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"
#include "server/http/HttpRouter.h"
#include "server/http/Metrics.h"
#include "server/http/WorkPool.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/PostingListCache.h"
#include "server/storage/ResourceRowCache.h"

namespace zorvane::server {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr std::int64_t kCountEverySeconds = 60;

/// Empty when the pool's database answers a query, else what failed.
std::string check(ConnectionPool& pool)
{
    try {
        const auto connection = pool.acquire();
        auto statement = connection->prepare("SELECT count(*) FROM account");
        if (!statement.step()) {
            return "the database returned nothing";
        }
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace

bool MetricsAccess::allows(std::string_view remoteAddress) const
{
    if (isLoopbackClient(remoteAddress)) {
        return true;
    }
    for (const AddressRange& range : m_ranges) {
        if (range.contains(remoteAddress)) {
            return true;
        }
    }
    return false;
}

OperatorEndpoints::OperatorEndpoints(ConnectionPool& primary, ConnectionPool* replica,
                                     Metrics& metrics, MetricsAccess access)
    : m_primary(primary), m_replica(replica), m_metrics(metrics), m_access(std::move(access))
{}

void OperatorEndpoints::watch(const HttpListener& listener, std::string name)
{
    m_listeners.emplace_back(&listener, std::move(name));
}

void OperatorEndpoints::watch(const WorkPool& pool)
{
    m_work.push_back(&pool);
}

void OperatorEndpoints::install(HttpRouter& router)
{
    router.get("/healthz",
               [this](const auto& request, auto& response) { health(request, response); });
    router.get("/metrics",
               [this](const auto& request, auto& response) { metrics(request, response); });
}

void OperatorEndpoints::health(const HttpRequest&, HttpResponse& response) const
{
    std::string problem = check(m_primary);
    if (problem.empty() && m_replica != nullptr) {
        problem = check(*m_replica);
        if (!problem.empty()) {
            problem = "search database: " + problem;
        }
    }
    response.setHeader("Cache-Control", "no-store");
    if (!problem.empty()) {
        response.status = 503;
        // The reason goes to the log, where the operator looks; a client learns no more.
        std::fprintf(stderr, "zorvane-server: health check failed: %s\n", problem.c_str());
        response.setContent("database unavailable\n", kText);
        return;
    }
    response.setContent("ok\n", kText);
}

void OperatorEndpoints::metrics(const HttpRequest& request, HttpResponse& response)
{
    if (!m_access.allows(request.remoteAddress)) {
        response.status = 403;
        response.setContent("forbidden: metrics are served to loopback and --metrics-from\n",
                            kText);
        return;
    }
    Metrics::Gauges gauges;
    for (const auto& [listener, name] : m_listeners) {
        gauges.listeners.push_back({name, listener->openConnections()});
    }
    const auto use = m_primary.use();
    gauges.pools.push_back({"primary", use.lent, use.idle});
    if (m_replica != nullptr) {
        const auto replicaUse = m_replica->use();
        gauges.pools.push_back({"search", replicaUse.lent, replicaUse.idle});
    }
    for (const auto& [pool, name] :
         {std::pair<const ConnectionPool*, const char*>{&m_primary, "primary"},
          {m_replica, "search"}}) {
        if (pool == nullptr) {
            continue;
        }
        if (pool->rowCache() != nullptr) {
            gauges.rowCaches.push_back({name, pool->rowCache()->use()});
        }
        if (pool->postingCache() != nullptr) {
            gauges.postingCaches.push_back({name, pool->postingCache()->use()});
        }
    }
    for (const WorkPool* pool : m_work) {
        const WorkPool::Load load = pool->load();
        gauges.work.push_back({pool->name(), load.running, load.waiting});
    }
    gauges.resources = resources();
    response.setHeader("Cache-Control", "no-store");
    response.setContent(m_metrics.exposition(gauges), "text/plain; version=0.0.4; charset=utf-8");
}

std::int64_t OperatorEndpoints::resources()
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::int64_t countedAt = m_resourcesCountedAt.load();
    if (now - countedAt >= kCountEverySeconds &&
        m_resourcesCountedAt.compare_exchange_strong(countedAt, now)) {
        try {
            const auto connection = (m_replica != nullptr ? *m_replica : m_primary).acquire();
            m_resources = Catalogue(*connection).size();
        } catch (const std::exception&) {
            m_resources = -1;
        }
    }
    return m_resources.load();
}

} // namespace zorvane::server
