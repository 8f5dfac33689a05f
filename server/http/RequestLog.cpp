#include "server/http/RequestLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include <httplib.h>

#include "server/domain/Numbers.h"

namespace zorvane::server {

namespace {

using Clock = std::chrono::steady_clock;

// httplib handles a request from routing to logging on one thread, so the start time
// can wait there; a request refused before routing (such as a body too large) has none.
thread_local std::optional<Clock::time_point> t_requestStart;

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

/// The path without anything a client could use to write into the log.
std::string printablePath(const std::string& path)
{
    std::string out;
    for (const char c : path.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    return out;
}

} // namespace

void installRequestLog(httplib::Server& server, const std::string& listener)
{
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_requestStart = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([listener](const httplib::Request& request,
                                 const httplib::Response& response) {
        std::string duration = "-";
        if (t_requestStart) {
            const auto elapsed =
                std::chrono::duration<double, std::milli>(Clock::now() - *t_requestStart);
            duration = fixedPoint(elapsed.count(), 1) + "ms";
            t_requestStart.reset();
        }
        const std::string line = utcNow() + " " + listener + " " + request.remote_addr + " " +
                                 printablePath(request.method) + " " + printablePath(request.path) +
                                 " " + std::to_string(response.status) + " " + duration + "\n";
        std::fputs(line.c_str(), stderr);
    });
}

} // namespace zorvane::server
