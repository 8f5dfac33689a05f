// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reply an endpoint fills in: status, content type, body and extra headers. Status
// 200 with an empty body until set otherwise. An endpoint whose work is too heavy for the
// listener's threads defers it to a WorkPool of its own (see defer()).

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

class WorkPool;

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

    /// Finishes the reply later: the listener holds the connection, runs `work` on one of
    /// `pool`'s threads, in the turn of the client's address, to fill in this reply, then
    /// sends it. When the pool does not take it (the address's share or the whole queue
    /// is full, the server stops), the reply is 429 or 503 with Retry-After instead, and
    /// `work` does not run. `work` must capture what it needs of the request by value.
    void defer(WorkPool& pool, std::function<void(HttpResponse&)> work)
    {
        deferredPool = &pool;
        deferredWork = std::move(work);
    }

    WorkPool* deferredPool = nullptr;
    std::function<void(HttpResponse&)> deferredWork;
};

} // namespace zorvane::server
