// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pages of the resource site, in the markup the client's powerful search reads
// (protocol/ResourceSite.h spells every piece the client looks for): the count cell, the
// result table with its fixed tag text, one cell per result with an absolute link to the
// detail page and a size label, the detail page with its ed2k anchor, and the pages for
// "nothing found", "no keywords" and "come back tomorrow".
// Resource names are printed as they are (the catalogue refuses < > " in names) so that
// the client, which decodes no character references, shows them unchanged; text taken
// from the request is escaped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/domain/Catalogue.h"

namespace zorvane::server::site {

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
    bool cutShort = false;       ///< the search stopped at its bounds: more may exist
};

/// A result page: the count cell, then the result table with one cell per item.
std::string resultPage(const ResultPageInput& input);
/// The answer to a search that found nothing: it holds the zero-result cell. `cutShort`:
/// the search stopped at its bounds, and the page says it looked at part of the catalogue.
std::string zeroResultPage(std::string_view keywords, bool cutShort = false);
/// The answer to an address that searches faster than the site allows (with status 429).
std::string tooFrequentPage(std::string_view siteRoot);
/// The answer to a search without keywords: a script that goes to the home page.
std::string homeRedirectPage(std::string_view siteRoot);
/// A resource's detail page: its size label and the anchor of its ed2k link.
std::string detailPage(std::string_view siteRoot, const Resource& resource);
/// The page that turns a visitor away for the rest of the day.
std::string refusalPage();
std::string homePage();
std::string notFoundPage(std::string_view siteRoot);

} // namespace zorvane::server::site
