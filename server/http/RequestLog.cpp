// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/RequestLog.h"

#include <cstdio>
#include <ctime>

#include "server/domain/Numbers.h"
#include "server/http/HttpRequest.h"

namespace zorvane::server {

namespace {

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

/// The text without anything a client could use to write into the log, and without
/// blanks, so that the line keeps its fields.
std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte <= 0x20 || byte == 0x7F) ? '?' : c;
    }
    return out.empty() ? "-" : out;
}

} // namespace

void logRequest(const std::string& listener, const HttpRequest& request, int status,
                double milliseconds)
{
    const std::string line = utcNow() + " " + listener + " " + printable(request.remoteAddress) +
                             " " + printable(request.method) + " " + printable(request.path) + " " +
                             std::to_string(status) + " " + fixedPoint(milliseconds, 1) + "ms\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace zorvane::server
