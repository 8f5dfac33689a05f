#include "server/http/HttpRouter.h"

namespace zorvane::server {

void HttpRouter::get(const std::string& pattern, Handler handler)
{
    m_routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void HttpRouter::post(const std::string& pattern, Handler handler)
{
    m_routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

void HttpRouter::route(HttpRequest& request, HttpResponse& response) const
{
    const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
    std::string allowed;
    for (const Route& route : m_routes) {
        std::smatch matches;
        if (!std::regex_match(request.path, matches, route.pattern)) {
            continue;
        }
        if (route.method == method) {
            request.matches = std::move(matches);
            route.handler(request, response);
            return;
        }
        allowed += (allowed.empty() ? "" : ", ") + route.method;
        if (route.method == "GET") {
            allowed += ", HEAD";
        }
    }
    if (allowed.empty()) {
        response.status = 404;
        response.set_content("not found\n", "text/plain; charset=utf-8");
    } else {
        response.status = 405;
        response.set_header("Allow", allowed);
        response.set_content("method not allowed\n", "text/plain; charset=utf-8");
    }
}

} // namespace zorvane::server
