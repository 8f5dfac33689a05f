// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of one libcurl transfer, shared by the classes of this folder that run
// transfers (CurlTransfer one at a time, HttpBatch side by side): the options a
// CurlTransfer::Request sets on an easy handle, and the reply or the HttpError that a
// finished transfer stands for. Internal to src/core/platform.

#include <chrono>

#include <QByteArray>

#include <curl/curl.h>

#include "core/platform/CurlTransfer.h"

namespace zorvane::platform::curlrules {

/// Header lines handed to libcurl, freed with the list.
class HeaderList
{
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void add(const QByteArray& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

/// What the callbacks of one transfer see and record.
struct TransferState
{
    QByteArray body;
    QByteArray reason; ///< reason phrase of the last status line
    bool tooLarge = false;
    bool stalled = false;
    std::chrono::milliseconds stallTimeout{0};
    curl_off_t lastMoved = -1;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

/// Everything one transfer needs besides its easy handle; it must outlive the transfer,
/// since libcurl keeps pointers into it.
struct TransferParts
{
    explicit TransferParts(const CurlTransfer::Request& r) : request(r) {}
    TransferParts(const TransferParts&) = delete;
    TransferParts& operator=(const TransferParts&) = delete;

    CurlTransfer::Request request;
    TransferState state;
    HeaderList headers;
    char error[CURL_ERROR_SIZE] = {};
};

/// Sets every option of `parts.request` on `curl`, which was just reset or made.
void configure(CURL* curl, TransferParts& parts);

/// The reply of the transfer on `curl` that ended with `code`; raises HttpError as
/// CurlTransfer describes. `status` receives the reply's status (0 when none arrived),
/// also when an error is raised.
CurlTransfer::Reply conclude(CURL* curl, CURLcode code, TransferParts& parts, int& status);

} // namespace zorvane::platform::curlrules
