// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/pages/PageFrame.h"

namespace zorvane::server {

std::string pageHead(std::string_view title, const PageFrameOptions& options)
{
    std::string out = "<!DOCTYPE html>\n<html";
    // With an empty lang, the html tag gets no lang attribute.
    if (!options.lang.empty()) {
        out += " lang=\"";
        out += options.lang;
        out += '"';
    }
    out += "><head><meta charset=\"utf-8\"><title>";
    // The title goes in unescaped, so callers escape any text from a request, as resultPage does
    // with the keywords. headTail likewise goes in as markup.
    out += title;
    out += "</title>";
    out += options.headTail;
    out += "</head><body>\n";
    return out;
}

std::string page(std::string_view title, std::string_view body, const PageFrameOptions& options)
{
    return pageHead(title, options) + std::string(body) + std::string(kPageFoot);
}

} // namespace zorvane::server
