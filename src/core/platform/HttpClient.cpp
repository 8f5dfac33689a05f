// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/HttpClient.h"

#include "core/platform/CurlTransfer.h"

namespace zorvane::platform {

struct HttpClient::Handle
{
    // One transfer object serves every request of the client; Abort() resets it.
    CurlTransfer transfer;
};

HttpClient::HttpClient(std::chrono::milliseconds stallTimeout)
    : m_handle(std::make_unique<Handle>()), m_stallTimeout(stallTimeout)
{}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::Get()
{
    return perform(false);
}

QByteArray HttpClient::Post()
{
    return perform(true);
}

void HttpClient::Abort()
{
    m_handle->transfer.reset();
}

QByteArray HttpClient::perform(bool post)
{
    CurlTransfer::Request request;
    request.url = m_url;
    request.post = post;
    request.body = m_sendBody;
    request.contentType = m_contentType;
    request.agent = m_agent;
    request.referer = m_referer;
    request.version = CurlTransfer::Version::Http10;
    // A POST carries a form (a password, a report) meant for this address only.
    request.followRedirects = !post;
    request.connectTimeout = m_stallTimeout;
    request.stallTimeout = m_stallTimeout;
    // m_totalTimeout is 60 s unless setTotalTimeout() changed it.
    request.totalTimeout = CurlTransfer::deadline(m_totalTimeout);
    // Cleared first, so a request that fails before any reply leaves 0 unless lastStatus() reports
    // otherwise.
    m_status = 0;
    try {
        CurlTransfer::Reply reply = m_handle->transfer.perform(request);
        m_status = reply.status;
        return std::move(reply.body);
    } catch (...) {
        // Records the failing reply's status before rethrowing, so StatusCode() shows, for
        // example, 404 after the HttpError.
        m_status = m_handle->transfer.lastStatus();
        throw;
    }
}

} // namespace zorvane::platform
