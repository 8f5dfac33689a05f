// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One line per request on standard error: time, listener, client address, method, path,
// status and duration. Never a body, a query text or a header.

#include <string>

namespace zorvane::server {

struct HttpRequest;

/// Writes the line of one answered request; `milliseconds` from the complete request to
/// the reply sent.
void logRequest(const std::string& listener, const HttpRequest& request, int status,
                double milliseconds);

} // namespace zorvane::server
