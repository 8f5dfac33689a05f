// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reply an endpoint fills in: status, content type, body and extra headers. Status
// 200 with an empty body until set otherwise.

#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

struct HttpResponse
{
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    /// Why the request was refused, where the status does not say it (a page that says
    /// no with 200); counted by the metrics. Empty otherwise.
    std::string refusal;

    /// Sets the body and its content type.
    void setContent(std::string content, std::string type)
    {
        body = std::move(content);
        contentType = std::move(type);
    }

    /// Adds a header (after any of the same name).
    void setHeader(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

} // namespace zorvane::server
