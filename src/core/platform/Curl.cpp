// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Curl.h"

#include <mutex>

#include <curl/curl.h>

namespace zorvane::platform {

void curlGlobalInit()
{
    static std::once_flag once;
    // call_once makes later and concurrent calls wait for the one initialisation, then skip it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace zorvane::platform
