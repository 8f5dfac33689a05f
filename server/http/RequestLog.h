// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One line per request on standard error: time, listener, client address, method, path,
// status and duration. Never a body, a query text or a header.

#include <string>
#include <string_view>

namespace zorvane::server {

struct HttpRequest;

/// A field of the line as it is written: its first 200 bytes, with every byte of a blank,
/// a C0 or C1 control, DEL, a backslash, a bidirectional control, a line or paragraph
/// separator or of invalid UTF-8 written as \xHH, so that no client can break the line,
/// forge another or make it read otherwise; "-" for nothing.
std::string printableInLog(std::string_view text);

/// Writes the line of one answered request; `milliseconds` from the complete request to
/// the reply sent.
void logRequest(const std::string& listener, const HttpRequest& request, int status,
                double milliseconds);

} // namespace zorvane::server
