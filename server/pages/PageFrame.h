// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame every generated HTML page shares: the document head and the closing tags.

#include <string>
#include <string_view>

namespace zorvane::server {

/// What a page puts into its frame beyond the title.
struct PageFrameOptions
{
    std::string_view lang;     ///< the html element's lang attribute; none when empty
    std::string_view headTail; ///< written after the title, inside head (e.g. a style)
};

/// "<!DOCTYPE html>" up to and including "<body>" and a line break.
std::string pageHead(std::string_view title, const PageFrameOptions& options = {});

/// The closing tags of a page.
inline constexpr std::string_view kPageFoot = "</body></html>\n";

/// A whole page: head, body, foot.
std::string page(std::string_view title, std::string_view body,
                 const PageFrameOptions& options = {});

} // namespace zorvane::server
