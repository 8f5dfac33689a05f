// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One HTTP request as the endpoints see it: method, path, the target as sent (path and
// query), the headers, the whole body (never more than the body limit) and the client's
// address. Built by HttpListener once the request has arrived in full.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::server {

struct HttpRequest
{
    std::string method; ///< "GET", "HEAD", "POST", ...
    std::string path;   ///< the target's path, percent-decoded when its escapes are sound
    std::string target; ///< path and query exactly as the request line carried them
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress; ///< numeric address of the client, without port
    /// What the groups of the route's pattern captured from the path, in order (for
    /// "/file/ID" the resource id); empty for a pattern without groups.
    std::vector<std::string> pathParameters;
    /// The pattern of the route that took the request, as registered; empty when none did.
    std::string route;

    /// The first header called `name` (compared without case), if any.
    std::optional<std::string_view> header(std::string_view name) const;

    /// The target's text after "?", still encoded; empty without a query.
    std::string_view query() const;
};

} // namespace zorvane::server
