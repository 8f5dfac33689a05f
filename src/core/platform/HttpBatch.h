// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GET requests that run side by side on the calling thread, each under HttpClient's rules
// (HTTP/1.0, at most five redirects to http and https, the stall time-out, the 16 MiB
// reply cap, HttpError on every failure HttpClient raises it for). start() queues a
// request; wait() runs every queued request until the one asked for has ended and hands
// over its reply, or raises its error. Requests go out in the order they were started.
//
// Nothing runs between calls: a request started and not waited for moves only while
// another is waited for. Destroying the batch drops every request still running and
// closes its connection. One batch per thread; not thread-safe.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>

namespace zorvane::platform {

class HttpBatch
{
public:
    /// How often wait() asks its `cancelled` whether to give up.
    static constexpr std::chrono::milliseconds kCancelCheck{50};

    /// Every request of the batch sends `agent` and `referer` (none when empty) and ends
    /// after `totalTimeout` at the latest (CurlTransfer::deadline() of it; 0: none).
    HttpBatch(QByteArray agent, QByteArray referer,
              std::chrono::milliseconds stallTimeout = std::chrono::seconds(30),
              std::chrono::milliseconds totalTimeout = std::chrono::milliseconds(0));
    ~HttpBatch();
    HttpBatch(const HttpBatch&) = delete;
    HttpBatch& operator=(const HttpBatch&) = delete;

    /// Queues a GET of `url`; the number names it to wait().
    int start(const QByteArray& url);

    /// Runs the requests until request `id` has ended; returns its reply body and forgets
    /// it. Raises its HttpError when it failed (the others keep running), and
    /// std::invalid_argument for an id not started or already handed over. Returns nothing
    /// once `cancelled` (asked at least every kCancelCheck) answers true: every request is
    /// left as it is, to be dropped with the batch.
    std::optional<QByteArray> wait(int id, const std::function<bool()>& cancelled);

    /// Requests started and not yet handed over by wait().
    int pending() const;

private:
    struct Transfer;
    struct Multi;
    std::unique_ptr<Multi> m_multi;
    QByteArray m_agent;
    QByteArray m_referer;
    std::chrono::milliseconds m_stallTimeout;
    std::chrono::milliseconds m_totalTimeout;
    int m_nextId = 1;
};

} // namespace zorvane::platform
