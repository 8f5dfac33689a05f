#pragma once

// The pages of the resource site, in the markup the client's powerful search reads:
// the count cell, the result table with its fixed tag text, one cell per result with an
// absolute link to the detail page and a size label, the detail page with its ed2k
// anchor, and the pages for "nothing found", "no keywords" and "come back tomorrow".
// Resource names are printed as they are (the catalogue refuses < > " in names) so that
// the client, which decodes no character references, shows them unchanged; text taken
// from the request is escaped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/domain/Catalogue.h"

namespace zorvane::server::site {

/// Tag text of the result table.
inline constexpr std::string_view kResultTableTag =
    "table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
    "cellpadding=\"0\" cellspacing=\"0\"";

/// Count cell of a search that found nothing.
inline constexpr std::string_view kZeroResultCell =
    "<td align=\"right\" nowrap style=\"padding-right:10px\">找到0个资源，用时0秒</td>";

/// Start of the page that turns a visitor away for the rest of the day.
inline constexpr std::string_view kRefusalMarker =
    "<title>抱歉，请您明天再来</title></head><body>服务器负担过重";

/// One page of results.
struct ResultPageInput
{
    std::string siteRoot; ///< scheme and host, no trailing slash
    std::string keywords; ///< as the visitor typed them (UTF-8)
    std::int64_t total = 0;
    int page = 1;
    int pageCount = 1;
    std::vector<Resource> items; ///< the results of this page
    double seconds = 0;          ///< time the search took
};

std::string resultPage(const ResultPageInput& input);
std::string zeroResultPage(std::string_view keywords);
/// The answer to a search without keywords: a script that goes to the home page.
std::string homeRedirectPage(std::string_view siteRoot);
std::string detailPage(std::string_view siteRoot, const Resource& resource);
std::string refusalPage();
std::string homePage();
std::string notFoundPage(std::string_view siteRoot);

} // namespace zorvane::server::site
