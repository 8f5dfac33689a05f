// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the server answers its operators on both ports: GET /healthz ("ok", 200, while
// every database answers; 503 with the reason otherwise) for load balancers and service
// managers, and GET /metrics (Metrics, in the Prometheus text format) for monitoring,
// served to loopback clients and to the ranges of --metrics-from only. Neither spends a
// budget nor counts against a limit.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "server/domain/ClientAddress.h"

namespace zorvane::server {

class ConnectionPool;
class HttpListener;
class HttpRouter;
class Metrics;
class WorkPool;
struct HttpRequest;
struct HttpResponse;

/// Who may read /metrics: loopback clients, and the ranges given.
class MetricsAccess
{
public:
    explicit MetricsAccess(std::vector<AddressRange> ranges = {}) : m_ranges(std::move(ranges)) {}
    bool allows(std::string_view remoteAddress) const;

private:
    std::vector<AddressRange> m_ranges;
};

class OperatorEndpoints
{
public:
    /// The pools: the primary database and, when there is one, the catalogue's replica
    /// (null otherwise). Every object given must outlive the endpoints.
    OperatorEndpoints(ConnectionPool& primary, ConnectionPool* replica, Metrics& metrics,
                      MetricsAccess access);

    /// The listeners whose open connections /metrics shows; before they serve.
    void watch(const HttpListener& listener, std::string name);
    /// A work pool whose jobs /metrics shows (by the pool's name); before the listeners serve.
    void watch(const WorkPool& pool);

    /// Registers the routes on a listener's router.
    void install(HttpRouter& router);

private:
    void health(const HttpRequest& request, HttpResponse& response) const;
    void metrics(const HttpRequest& request, HttpResponse& response);

    /// The catalogue's size, counted at most once a minute (a count reads every row).
    std::int64_t resources();

    ConnectionPool& m_primary;
    ConnectionPool* m_replica;
    Metrics& m_metrics;
    const MetricsAccess m_access;
    std::vector<std::pair<const HttpListener*, std::string>> m_listeners;
    std::vector<const WorkPool*> m_work;
    std::atomic<std::int64_t> m_resources{-1};
    std::atomic<std::int64_t> m_resourcesCountedAt{0};
};

} // namespace zorvane::server
