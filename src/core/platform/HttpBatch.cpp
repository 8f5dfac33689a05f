// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/HttpBatch.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "core/platform/Curl.h"
#include "core/platform/CurlRules.h"
#include "core/platform/HttpError.h"

namespace zorvane::platform {

/// One request of the batch: its easy handle and what the handle points into.
struct HttpBatch::Transfer
{
    // curl_easy_init may return null. start() then leaves the transfer unconfigured and unadded,
    // and wait() reports it.
    Transfer(int number, const CurlTransfer::Request& request)
        : id(number), easy(curl_easy_init()), parts(request)
    {}
    ~Transfer() { curl_easy_cleanup(easy); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    int id;
    CURL* easy;
    curlrules::TransferParts parts;
    // Cleared again by wait() and forget() once the handle leaves the multi handle, so it is never
    // removed twice.
    bool added = false; ///< handed to the multi handle
    // done and code are written only by Multi::run() when the multi handle reports the transfer
    // finished; code means nothing until done is true.
    bool done = false;
    CURLcode code = CURLE_OK;
};

/// The multi handle and the transfers on it, in the order they were started.
struct HttpBatch::Multi
{
    Multi() : handle(curl_multi_init()) {}
    ~Multi()
    {
        // Each easy handle still on the multi handle is taken off before the transfers, and with
        // them their easy handles, are freed.
        for (const auto& transfer : transfers) {
            if (transfer->added) {
                curl_multi_remove_handle(handle, transfer->easy);
            }
        }
        transfers.clear(); // easy handles go before the multi handle
        curl_multi_cleanup(handle);
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;

    Transfer* find(int id) const
    {
        const auto found = std::find_if(transfers.begin(), transfers.end(),
                                        [id](const auto& transfer) { return transfer->id == id; });
        // A linear search. Ids are unique because m_nextId only grows.
        return found == transfers.end() ? nullptr : found->get();
    }

    void forget(Transfer* transfer)
    {
        if (transfer->added) {
            curl_multi_remove_handle(handle, transfer->easy);
            transfer->added = false;
        }
        // Erasing the unique_ptr destroys the Transfer and its easy handle, so the caller's
        // pointer dangles afterwards.
        std::erase_if(transfers, [transfer](const auto& t) { return t.get() == transfer; });
    }

    /// Moves every transfer as far as it can go now and records those that ended.
    void run()
    {
        int running = 0;
        // The running count is not used. Completion is read from the info queue below.
        curl_multi_perform(handle, &running);
        int left = 0;
        // Drains every queued message, so transfers other than the awaited one are marked done too
        // and keep that mark until their own wait().
        while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            for (const auto& transfer : transfers) {
                if (transfer->easy == message->easy_handle) {
                    transfer->done = true;
                    transfer->code = message->data.result;
                }
            }
        }
    }

    CURLM* handle;
    std::vector<std::unique_ptr<Transfer>> transfers;
};

HttpBatch::HttpBatch(QByteArray agent, QByteArray referer, std::chrono::milliseconds stallTimeout,
                     std::chrono::milliseconds totalTimeout)
    : m_agent(std::move(agent)), m_referer(std::move(referer)), m_stallTimeout(stallTimeout),
      m_totalTimeout(totalTimeout)
{
    // Global curl set-up comes before the multi handle is created.
    curlGlobalInit();
    m_multi = std::make_unique<Multi>();
}

HttpBatch::~HttpBatch() = default;

int HttpBatch::start(const QByteArray& url)
{
    CurlTransfer::Request request;
    request.url = url;
    request.agent = m_agent;
    request.referer = m_referer;
    request.version = CurlTransfer::Version::Http10;
    request.followRedirects = true;
    request.connectTimeout = m_stallTimeout;
    request.stallTimeout = m_stallTimeout;
    request.totalTimeout = CurlTransfer::deadline(m_totalTimeout);
    // Ids start at 1 and only grow, so an id already handed over is never reissued, and waiting on
    // it again throws invalid_argument.
    const int id = m_nextId++;
    auto transfer = std::make_unique<Transfer>(id, request);
    // When either handle is null the transfer is still queued, unadded, so its id stays valid and
    // wait() can raise the failure.
    if (m_multi->handle != nullptr && transfer->easy != nullptr) {
        curlrules::configure(transfer->easy, transfer->parts);
        transfer->added = curl_multi_add_handle(m_multi->handle, transfer->easy) == CURLM_OK;
    }
    m_multi->transfers.push_back(std::move(transfer));
    return id;
}

std::optional<QByteArray> HttpBatch::wait(int id, const std::function<bool()>& cancelled)
{
    Transfer* const transfer = m_multi->find(id);
    if (transfer == nullptr) {
        throw std::invalid_argument("no request " + std::to_string(id) + " in the batch");
    }
    // The URL is copied before forget(), because forget() destroys the transfer and its parts.
    if (!transfer->added) {
        const std::string url = transfer->parts.request.url.toStdString();
        m_multi->forget(transfer);
        throw HttpError("Could not create an HTTP transfer (" + url + ")");
    }
    for (;;) {
        // Checked before each round. On cancel the transfer stays queued and pending() still
        // counts it.
        if (cancelled && cancelled()) {
            return std::nullopt;
        }
        // One round advances every transfer on the multi handle, not only this one.
        m_multi->run();
        if (transfer->done) {
            break;
        }
        // Waits for socket activity for at most kCancelCheck (50 ms), so cancelled is asked at
        // least that often.
        curl_multi_poll(m_multi->handle, nullptr, 0, static_cast<int>(kCancelCheck.count()),
                        nullptr);
    }
    curl_multi_remove_handle(m_multi->handle, transfer->easy);
    transfer->added = false;
    int status = 0;
    // Erases the transfer after conclude() returns or throws. The returned body is built before
    // this guard is destroyed, so it outlives the Transfer, and a failed request is handed over as
    // well.
    struct Forget
    {
        Multi& multi;
        Transfer* transfer;
        ~Forget() { multi.forget(transfer); }
    } forget{*m_multi, transfer};
    return curlrules::conclude(transfer->easy, transfer->code, transfer->parts, status).body;
}

int HttpBatch::pending() const
{
    // Counts queued, running, finished-but-not-awaited and cancelled transfers alike.
    return static_cast<int>(m_multi->transfers.size());
}

} // namespace zorvane::platform
