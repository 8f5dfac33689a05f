// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/Metrics.h"

#include <cstdio>

namespace zorvane::server {

namespace {

/// The reason of a refusal shown by its status; empty for a status that refuses nothing.
std::string_view refusalReason(std::string_view route, int status)
{
    switch (status) {
    case 411:
        return "length-required";
    case 413:
        return "body-too-large";
    case 415:
        return "encoded-body";
    case 431:
        return "head-too-large";
    case 503:
        return "busy";
    case 429:
        return route == "/PellowinSearch" ? "search-budget"
               : route == "/register"     ? "registration-limit"
                                          : "rate-limit";
    default:
        return {};
    }
}

/// A label value with backslash, double quote and line end escaped.
std::string labelValue(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

void Metrics::countRequest(std::string_view listener, std::string_view route, int status,
                           double seconds, std::string_view refusal)
{
    const std::string routeLabel = route.empty() ? std::string("none") : std::string(route);
    const std::lock_guard lock(m_mutex);
    ++m_requests[{std::string(listener), routeLabel, status}];
    Durations& durations = m_durations[{std::string(listener), routeLabel}];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++durations.buckets[i];
            break;
        }
    }
    ++durations.count;
    durations.sum += seconds;
    if (const std::string_view reason = refusal.empty() ? refusalReason(route, status) : refusal;
        !reason.empty()) {
        ++m_refusals[std::string(reason)];
    }
}

void Metrics::countRefusal(std::string_view reason)
{
    const std::lock_guard lock(m_mutex);
    ++m_refusals[std::string(reason)];
}

std::string Metrics::exposition(const Gauges& gauges) const
{
    std::string out;
    const std::lock_guard lock(m_mutex);
    out += "# HELP zorvane_http_requests_total Requests answered, by listener, route and "
           "status.\n# TYPE zorvane_http_requests_total counter\n";
    for (const auto& [key, count] : m_requests) {
        const auto& [listener, route, status] = key;
        out += "zorvane_http_requests_total{listener=\"" + labelValue(listener) + "\",route=\"" +
               labelValue(route) + "\",status=\"" + std::to_string(status) + "\"} " +
               std::to_string(count) + "\n";
    }
    out += "# HELP zorvane_http_request_duration_seconds Time from a request's arrival to its "
           "answer.\n# TYPE zorvane_http_request_duration_seconds histogram\n";
    for (const auto& [key, durations] : m_durations) {
        const std::string labels =
            "listener=\"" + labelValue(key.first) + "\",route=\"" + labelValue(key.second) + "\"";
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            cumulative += durations.buckets[i];
            out += "zorvane_http_request_duration_seconds_bucket{" + labels + ",le=\"" +
                   number(kBuckets[i]) + "\"} " + std::to_string(cumulative) + "\n";
        }
        out += "zorvane_http_request_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " +
               std::to_string(durations.count) + "\n";
        out += "zorvane_http_request_duration_seconds_sum{" + labels + "} " +
               number(durations.sum) + "\n";
        out += "zorvane_http_request_duration_seconds_count{" + labels + "} " +
               std::to_string(durations.count) + "\n";
    }
    out += "# HELP zorvane_refusals_total Requests and connections refused, by reason.\n"
           "# TYPE zorvane_refusals_total counter\n";
    for (const auto& [reason, count] : m_refusals) {
        out += "zorvane_refusals_total{reason=\"" + labelValue(reason) + "\"} " +
               std::to_string(count) + "\n";
    }
    out += "# HELP zorvane_http_connections Connections open now, by listener.\n"
           "# TYPE zorvane_http_connections gauge\n";
    for (const auto& listener : gauges.listeners) {
        out += "zorvane_http_connections{listener=\"" + labelValue(listener.name) + "\"} " +
               std::to_string(listener.connections) + "\n";
    }
    out += "# HELP zorvane_db_connections Database connections of a pool, lent to requests or "
           "idle.\n# TYPE zorvane_db_connections gauge\n";
    for (const auto& pool : gauges.pools) {
        const std::string name = labelValue(pool.name);
        out += "zorvane_db_connections{pool=\"" + name + "\",state=\"lent\"} " +
               std::to_string(pool.lent) + "\n";
        out += "zorvane_db_connections{pool=\"" + name + "\",state=\"idle\"} " +
               std::to_string(pool.idle) + "\n";
    }
    out += "# HELP zorvane_work_jobs Jobs of a work pool (password checks, searches), running "
           "or waiting for a thread.\n# TYPE zorvane_work_jobs gauge\n";
    for (const auto& work : gauges.work) {
        const std::string name = labelValue(work.name);
        out += "zorvane_work_jobs{pool=\"" + name + "\",state=\"running\"} " +
               std::to_string(work.running) + "\n";
        out += "zorvane_work_jobs{pool=\"" + name + "\",state=\"waiting\"} " +
               std::to_string(work.waiting) + "\n";
    }
    if (!gauges.rowCaches.empty()) {
        out += "# HELP zorvane_row_cache_rows Resource rows a connection pool keeps for its "
               "searches.\n# TYPE zorvane_row_cache_rows gauge\n";
        for (const auto& cache : gauges.rowCaches) {
            out += "zorvane_row_cache_rows{pool=\"" + labelValue(cache.pool) + "\"} " +
                   std::to_string(cache.rows) + "\n";
        }
        out += "# HELP zorvane_row_cache_bytes Memory those rows take, as counted against "
               "--row-cache.\n# TYPE zorvane_row_cache_bytes gauge\n";
        for (const auto& cache : gauges.rowCaches) {
            out += "zorvane_row_cache_bytes{pool=\"" + labelValue(cache.pool) + "\"} " +
                   std::to_string(cache.bytes) + "\n";
        }
        out += "# HELP zorvane_row_cache_lookups_total Rows searches asked of the kept ones: "
               "found there (hit) or read from the database (miss).\n"
               "# TYPE zorvane_row_cache_lookups_total counter\n";
        for (const auto& cache : gauges.rowCaches) {
            const std::string pool = labelValue(cache.pool);
            out += "zorvane_row_cache_lookups_total{pool=\"" + pool + "\",result=\"hit\"} " +
                   std::to_string(cache.hits) + "\n";
            out += "zorvane_row_cache_lookups_total{pool=\"" + pool + "\",result=\"miss\"} " +
                   std::to_string(cache.misses) + "\n";
        }
    }
    if (gauges.resources >= 0) {
        out += "# HELP zorvane_catalogue_resources Resources in the catalogue.\n"
               "# TYPE zorvane_catalogue_resources gauge\n"
               "zorvane_catalogue_resources " +
               std::to_string(gauges.resources) + "\n";
    }
    return out;
}

} // namespace zorvane::server
