// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The routes of one listener: a method and a path pattern (a regular expression matched
// against the whole path) per handler. HEAD is answered by the GET handler (the listener
// sends the head only). A path no route knows gets 404, a known path asked with another
// method 405.

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"

namespace zorvane::server {

class HttpRouter
{
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);

    /// Runs the handler of the request's route, filling request.pathParameters; answers
    /// 404 or 405 itself. Exceptions of the handler pass through.
    void route(HttpRequest& request, HttpResponse& response) const;

private:
    struct Route
    {
        std::string method;
        std::string source; ///< the pattern as written
        std::regex pattern;
        Handler handler;
    };

    std::vector<Route> m_routes;
};

} // namespace zorvane::server
