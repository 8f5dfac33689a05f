// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Synchronous HTTP client in the manner of the classic component clients: set the
// address, agent, referer and request body, then Get() or Post() into a reply body.
//
// Defaults: HTTP/1.0 requests, user agent "Mozilla/4.0 (compatible; ICS)", content type
// "application/x-www-form-urlencoded" on a POST, no Referer header when the referer is
// empty, abort after 30 s without progress or 60 s in all, http and https only. Get() follows at
// most five redirects, to http and https only; Post() follows none. Get()/Post() raise HttpError on
// a failed connection, on that stall, on a status of 400 or above other than 401 and 407, on a
// reply body over 16 MiB, on a sixth redirect, and (Post) on any redirect answer. The connection is
// kept for the next request until Abort(). One client per thread; not thread-safe.

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QString>

namespace zorvane::platform {

class HttpClient
{
public:
    static constexpr std::chrono::seconds kDefaultStallTimeout{30};
    /// Longest a whole request may take, however its bytes trickle in.
    static constexpr std::chrono::seconds kDefaultTotalTimeout{60};
    static constexpr qsizetype kMaxReplyBytes = 16 * 1024 * 1024;
    static inline const char* const kDefaultAgent = "Mozilla/4.0 (compatible; ICS)";

    explicit HttpClient(std::chrono::milliseconds stallTimeout = kDefaultStallTimeout);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setURL(const QByteArray& url) { m_url = url; }
    QByteArray URL() const { return m_url; }
    void setAgent(const QByteArray& agent) { m_agent = agent; }
    QByteArray Agent() const { return m_agent; }
    void setReference(const QByteArray& referer) { m_referer = referer; }
    QByteArray Reference() const { return m_referer; }
    void setSendStream(const QByteArray& body) { m_sendBody = body; }
    void setContentTypePost(const QByteArray& type) { m_contentType = type; }
    /// The total deadline of each request (CurlTransfer::deadline() of it applies).
    void setTotalTimeout(std::chrono::milliseconds timeout) { m_totalTimeout = timeout; }

    /// Synchronous GET of URL(); returns the reply body.
    QByteArray Get();
    /// Synchronous POST of the send body to URL(); returns the reply body.
    QByteArray Post();

    /// Status of the last reply (0 when none arrived).
    int StatusCode() const { return m_status; }

    /// Drops the connection kept by the client, if any.
    void Abort();

private:
    QByteArray perform(bool post);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    std::chrono::milliseconds m_stallTimeout;
    std::chrono::milliseconds m_totalTimeout{kDefaultTotalTimeout};
    QByteArray m_url;
    QByteArray m_agent{kDefaultAgent};
    QByteArray m_referer;
    QByteArray m_sendBody;
    QByteArray m_contentType{"application/x-www-form-urlencoded"};
    int m_status = 0;
};

} // namespace zorvane::platform
