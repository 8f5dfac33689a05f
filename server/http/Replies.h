#pragma once

// Replies shared by the service and the site endpoints.

#include <string_view>

namespace httplib {
struct Response;
}

namespace zorvane::server {

/// Content type of every generated page.
inline constexpr const char* kHtmlContentType = "text/html; charset=utf-8";

/// Status 400 with "bad request: <reason>" as plain text.
void badRequest(httplib::Response& response, std::string_view reason);

} // namespace zorvane::server
