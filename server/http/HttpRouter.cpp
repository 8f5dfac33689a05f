// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/HttpRouter.h"

namespace zorvane::server {

void HttpRouter::get(const std::string& pattern, Handler handler)
{
    m_routes.push_back({"GET", pattern, std::regex(pattern), std::move(handler)});
}

void HttpRouter::post(const std::string& pattern, Handler handler)
{
    m_routes.push_back({"POST", pattern, std::regex(pattern), std::move(handler)});
}

void HttpRouter::route(HttpRequest& request, HttpResponse& response) const
{
    // HEAD is looked up among the GET routes. The temporary "GET" lives as long as the reference
    // bound to it.
    const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
    std::string allowed;
    // Routes are tried in the order they were registered. The first whose pattern matches the
    // whole path and whose method matches takes the request, so a later route with the same
    // pattern and method never runs.
    for (const Route& route : m_routes) {
        std::smatch captured;
        if (!std::regex_match(request.path, captured, route.pattern)) {
            continue;
        }
        if (route.method == method) {
            request.route = route.source;
            request.pathParameters.clear();
            for (std::size_t group = 1; group < captured.size(); ++group) {
                request.pathParameters.push_back(captured[group].str());
            }
            route.handler(request, response);
            return;
        }
        // Each route whose path matches but whose method does not is added to the Allow list. A
        // GET route also adds HEAD, so a path with GET and POST routes, asked with PUT, gives
        // "GET, HEAD, POST".
        allowed += (allowed.empty() ? "" : ", ") + route.method;
        if (route.method == "GET") {
            allowed += ", HEAD";
        }
    }
    // An empty list means no pattern matched the path at all, hence 404 rather than 405.
    if (allowed.empty()) {
        response.status = 404;
        response.setContent("not found\n", "text/plain; charset=utf-8");
    } else {
        response.status = 405;
        response.setHeader("Allow", allowed);
        response.setContent("method not allowed\n", "text/plain; charset=utf-8");
    }
}

} // namespace zorvane::server
