// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/HttpRequest.h"

#include <strings.h>

namespace zorvane::server {

// The scan runs over the headers in their arrival order, so when a name repeats, the first one
// wins. Lengths are compared first, so strncasecmp never reads past the end of either string.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string_view HttpRequest::query() const
{
    // The first '?' splits the target, so "/a?x=1?y" gives "x=1?y" and a trailing '?' gives an
    // empty view. The view points into target.
    const std::size_t question = target.find('?');
    return question == std::string::npos ? std::string_view()
                                         : std::string_view(target).substr(question + 1);
}

} // namespace zorvane::server
