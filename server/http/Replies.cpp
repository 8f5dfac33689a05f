// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/Replies.h"

#include <string>

#include "server/http/HttpResponse.h"

namespace zorvane::server {

void badRequest(HttpResponse& response, std::string_view reason)
{
    response.status = 400;
    response.setContent("bad request: " + std::string(reason) + "\n", "text/plain; charset=utf-8");
}

} // namespace zorvane::server
