// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zorvane::platform {
class HttpClient;
}

/// Posts the usage report to the statistics service through the caller's client,
/// keeping its agent and referer. Never raises; every failure is swallowed.
void SendUsageReport(zorvane::platform::HttpClient& client);
