#pragma once

// One line per request on standard error: time, listener, client address, method, path,
// status and duration. Never a body, a query text or a header.

#include <string>

namespace httplib {
class Server;
}

namespace zorvane::server {

/// Installs the logger (and the handlers that time requests) on `server`.
void installRequestLog(httplib::Server& server, const std::string& listener);

} // namespace zorvane::server
