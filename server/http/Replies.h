// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replies shared by the service and the site endpoints.

#include <string_view>

namespace zorvane::server {

struct HttpResponse;

/// Content type of every generated page.
inline constexpr const char* kHtmlContentType = "text/html; charset=utf-8";

/// Status 400 with "bad request: <reason>" as plain text.
void badRequest(HttpResponse& response, std::string_view reason);

} // namespace zorvane::server
