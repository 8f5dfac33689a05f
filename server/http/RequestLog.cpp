// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/RequestLog.h"

#include <cstdio>
#include <ctime>

#include "server/domain/Numbers.h"
#include "server/domain/Utf8.h"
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

} // namespace

std::string printableInLog(std::string_view text)
{
    constexpr std::size_t kShown = 200;
    const std::string_view shown = text.substr(0, kShown);
    std::string out;
    const auto escape = [&out](std::string_view bytes) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    };
    for (std::size_t i = 0; i < shown.size();) {
        const auto point = utf8::decodeAt(shown, i);
        if (!point) {
            escape(shown.substr(i, 1));
            ++i;
            continue;
        }
        const char32_t value = point->value;
        if (value <= 0x20 || value == 0x7F || value == '\\' || (value >= 0x80 && value <= 0x9F) ||
            utf8::isBidiControl(value) || value == 0x2028 || value == 0x2029) {
            escape(shown.substr(i, point->bytes));
        } else {
            out += shown.substr(i, point->bytes);
        }
        i += point->bytes;
    }
    if (text.size() > kShown) {
        out += "...";
    }
    return out.empty() ? "-" : out;
}

void logRequest(const std::string& listener, const HttpRequest& request, int status,
                double milliseconds)
{
    const std::string line =
        utcNow() + " " + listener + " " + printableInLog(request.remoteAddress) + " " +
        printableInLog(request.method) + " " + printableInLog(request.path) + " " +
        std::to_string(status) + " " + fixedPoint(milliseconds, 1) + "ms\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace zorvane::server
