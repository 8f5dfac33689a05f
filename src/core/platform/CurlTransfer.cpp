// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/CurlTransfer.h"

#include <string>

#include <QString>
#include <QtGlobal>

#include <curl/curl.h>

#include "core/platform/Curl.h"
#include "core/platform/CurlRules.h"
#include "core/platform/HttpError.h"

namespace zorvane::platform {
// Owns one easy handle, which is null when curl_easy_init fails; perform checks for that before
// use.
struct CurlTransfer::Easy
{
    Easy() : handle(curl_easy_init()) {}
    ~Easy() { curl_easy_cleanup(handle); }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* handle;
};

CurlTransfer::CurlTransfer()
{
    // Every transfer first makes sure libcurl's global state is set up.
    curlGlobalInit();
}

CurlTransfer::~CurlTransfer() = default;
CurlTransfer::CurlTransfer(CurlTransfer&&) noexcept = default;
CurlTransfer& CurlTransfer::operator=(CurlTransfer&&) noexcept = default;

std::chrono::milliseconds CurlTransfer::deadline(std::chrono::milliseconds normal)
{
    bool ok = false;
    const qint64 set = qEnvironmentVariable(kDeadlineVariable).toLongLong(&ok);
    // "500" gives 500 ms; unset, "0", "-3" or text gives `normal`.
    return ok && set > 0 ? std::chrono::milliseconds(set) : normal;
}

void CurlTransfer::reset()
{
    m_easy.reset();
}

CurlTransfer::Reply CurlTransfer::perform(const Request& request)
{
    // Reset first, so a failure before any reply reports 0.
    m_lastStatus = 0;
    if (!m_easy) {
        m_easy = std::make_unique<Easy>();
    }
    CURL* const curl = m_easy->handle;
    if (curl == nullptr) {
        // Dropping the failed Easy lets the next perform try a fresh handle.
        m_easy.reset();
        throw HttpError("Could not create an HTTP transfer (" + request.url.toStdString() + ")");
    }
    // Clears every option of the previous request, so none carries over into this one.
    curl_easy_reset(curl); // keeps the connection cache
    // parts stays alive on this frame until conclude returns, for as long as the blocking transfer
    // holds pointers into it.
    curlrules::TransferParts parts(request);
    curlrules::configure(curl, parts);
    const CURLcode code = curl_easy_perform(curl);
    return curlrules::conclude(curl, code, parts, m_lastStatus);
}

} // namespace zorvane::platform
