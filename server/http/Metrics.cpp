// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/Metrics.h"

#include <cstdio>

namespace zorvane::server {

namespace {

/// The reason of a refusal shown by its status; empty for a status that refuses nothing.
std::string_view refusalReason(std::string_view route, int status)
{
    // Only these statuses count as refusals by themselves. 400, 404, 405 and 500 return empty and
    // add no refusal.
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
        // For 429, the reason depends on the route pattern as registered. Any other route, or
        // none, counts as "rate-limit".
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
        // Backslash and double quote get a backslash, and a line end becomes the two characters
        // \n, so a value can never end its quotes or its line. Other bytes pass unchanged.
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
    // %.17g prints enough digits for the double to read back exactly. 0.1, for example, prints as
    // 0.10000000000000001, and this text is what the le labels carry.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// `name="value"`, the value escaped.
std::string label(std::string_view name, std::string_view value)
{
    // For example, name pool and value a"b give pool="a\"b".
    return std::string(name) + "=\"" + labelValue(value) + "\"";
}

/// Starts a family: its help and type lines.
void family(std::string& out, std::string_view name, std::string_view type, std::string_view help)
{
    // The help text is written as given, without escaping, so it must not hold a line end.
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

/// One sample line; `labels` as written between the braces, none without them.
void sample(std::string& out, std::string_view name, const std::string& labels,
            const std::string& value)
{
    out.append(name);
    // An empty label string gives the bare name, as the catalogue resources sample uses.
    if (!labels.empty()) {
        out.append("{").append(labels).append("}");
    }
    out.append(" ").append(value).append("\n");
}

/// The names and help texts of a kind of cache's three families.
struct CacheFamilies
{
    std::string_view entries;
    std::string_view entriesHelp;
    std::string_view bytes;
    std::string_view bytesHelp;
    std::string_view lookups;
    std::string_view lookupsHelp;
};

/// What the connection pools keep of one kind: entries and bytes (gauges), and the
/// look-ups found there or not (a counter); nothing when no pool keeps any.
void writeCaches(std::string& out, const std::vector<Metrics::Gauges::Cache>& caches,
                 const CacheFamilies& names)
{
    // When no pool keeps a cache of this kind, all three families are left out, headers included.
    if (caches.empty()) {
        return;
    }
    family(out, names.entries, "gauge", names.entriesHelp);
    // There are three separate loops so that each family's samples follow its own HELP and TYPE
    // lines rather than interleaving.
    for (const auto& cache : caches) {
        sample(out, names.entries, label("pool", cache.pool), std::to_string(cache.use.entries));
    }
    family(out, names.bytes, "gauge", names.bytesHelp);
    for (const auto& cache : caches) {
        sample(out, names.bytes, label("pool", cache.pool), std::to_string(cache.use.bytes));
    }
    family(out, names.lookups, "counter", names.lookupsHelp);
    for (const auto& cache : caches) {
        // Each pool gives two look-up samples, which differ only by the result label.
        const std::string pool = label("pool", cache.pool);
        sample(out, names.lookups, pool + ",result=\"hit\"", std::to_string(cache.use.hits));
        sample(out, names.lookups, pool + ",result=\"miss\"", std::to_string(cache.use.misses));
    }
}

} // namespace

void Metrics::countRequest(std::string_view listener, std::string_view route, int status,
                           double seconds, std::string_view refusal)
{
    // Requests no route took share the route label "none". These are the 404s and the listener's
    // own refusals, one series per listener and status.
    const std::string routeLabel = route.empty() ? std::string("none") : std::string(route);
    // The one mutex guards m_requests, m_durations and m_refusals together, so exposition sees
    // them in a consistent state.
    const std::lock_guard lock(m_mutex);
    ++m_requests[{std::string(listener), routeLabel, status}];
    Durations& durations = m_durations[{std::string(listener), routeLabel}];
    // Buckets are stored per interval, not cumulatively. A duration goes only into the first
    // bucket whose bound is at least its value, so one exactly on a bound lands in that bucket. A
    // duration past the last bound lands in none and is counted only in count and sum.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++durations.buckets[i];
            break;
        }
    }
    ++durations.count;
    durations.sum += seconds;
    // A refusal the handler named wins over the status. Otherwise the status decides, with the raw
    // route, so an empty route never matches the 429 special cases.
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
    // The lock is held for the whole rendering, so no count changes halfway through. The gauges
    // come from the caller and are not under it.
    const std::lock_guard lock(m_mutex);
    family(out, "zorvane_http_requests_total", "counter",
           "Requests answered, by listener, route and status.");
    for (const auto& [key, count] : m_requests) {
        const auto& [listener, route, status] = key;
        sample(out, "zorvane_http_requests_total",
               label("listener", listener) + "," + label("route", route) + "," +
                   label("status", std::to_string(status)),
               std::to_string(count));
    }
    family(out, "zorvane_http_request_duration_seconds", "histogram",
           "Time from a request's arrival to its answer.");
    for (const auto& [key, durations] : m_durations) {
        const std::string labels = label("listener", key.first) + "," + label("route", key.second);
        // A running sum turns the per-interval counts into the cumulative counts the le buckets
        // need. Interval counts 2, 0, 3 render as 2, 2, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            cumulative += durations.buckets[i];
            sample(out, "zorvane_http_request_duration_seconds_bucket",
                   labels + "," + label("le", number(kBuckets[i])), std::to_string(cumulative));
        }
        // The +Inf bucket is the total count, since every duration is counted there, including
        // those past the last bound.
        sample(out, "zorvane_http_request_duration_seconds_bucket", labels + ",le=\"+Inf\"",
               std::to_string(durations.count));
        sample(out, "zorvane_http_request_duration_seconds_sum", labels, number(durations.sum));
        sample(out, "zorvane_http_request_duration_seconds_count", labels,
               std::to_string(durations.count));
    }
    family(out, "zorvane_refusals_total", "counter",
           "Requests and connections refused, by reason.");
    for (const auto& [reason, count] : m_refusals) {
        sample(out, "zorvane_refusals_total", label("reason", reason), std::to_string(count));
    }
    family(out, "zorvane_http_connections", "gauge", "Connections open now, by listener.");
    // Gauge families always get their HELP and TYPE lines. Empty lists from the caller leave them
    // without samples.
    for (const auto& listener : gauges.listeners) {
        sample(out, "zorvane_http_connections", label("listener", listener.name),
               std::to_string(listener.connections));
    }
    family(out, "zorvane_db_connections", "gauge",
           "Database connections of a pool, lent to requests or idle.");
    for (const auto& pool : gauges.pools) {
        const std::string name = label("pool", pool.name);
        sample(out, "zorvane_db_connections", name + ",state=\"lent\"", std::to_string(pool.lent));
        sample(out, "zorvane_db_connections", name + ",state=\"idle\"", std::to_string(pool.idle));
    }
    family(out, "zorvane_work_jobs", "gauge",
           "Jobs of a work pool (password checks, searches), running or waiting for a thread.");
    for (const auto& work : gauges.work) {
        const std::string name = label("pool", work.name);
        sample(out, "zorvane_work_jobs", name + ",state=\"running\"", std::to_string(work.running));
        sample(out, "zorvane_work_jobs", name + ",state=\"waiting\"", std::to_string(work.waiting));
    }
    writeCaches(
        out, gauges.rowCaches,
        {"zorvane_row_cache_rows", "Resource rows a connection pool keeps for its searches.",
         "zorvane_row_cache_bytes", "Memory those rows take, as counted against --row-cache.",
         "zorvane_row_cache_lookups_total",
         "Rows searches asked of the kept ones: found there (hit) or read from the "
         "database (miss)."});
    writeCaches(out, gauges.postingCaches,
                {"zorvane_posting_cache_lists",
                 "Posting lists of the search index a connection pool keeps for its searches.",
                 "zorvane_posting_cache_bytes",
                 "Memory those lists take, as counted against --posting-cache.",
                 "zorvane_posting_cache_lookups_total",
                 "Posting lists searches asked of the kept ones: found there (hit) or read "
                 "from the database (miss)."});
    // A negative resources value leaves the catalogue family out entirely. Zero is still written.
    if (gauges.resources >= 0) {
        family(out, "zorvane_catalogue_resources", "gauge", "Resources in the catalogue.");
        sample(out, "zorvane_catalogue_resources", {}, std::to_string(gauges.resources));
    }
    return out;
}

} // namespace zorvane::server
