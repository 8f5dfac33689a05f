// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pages in the markup of the resource site, for scripting test servers.

#include <string>
#include <vector>

namespace zorvane::testkit {

/// One result cell: a link (none when href is empty) and a size label text.
struct SiteCell
{
    std::string caption;
    std::string href;
    std::string sizeLabel; ///< e.g. "文件大小：1.25 GB"; empty for none
};

using SiteRow = std::vector<SiteCell>;

/// The count cell as the site writes it, holding `sentence` (e.g. "找到12个资源，用时0.1秒").
std::string countCell(const std::string& sentence);

/// A first page with a count cell holding "找到<count>个资源，用时0.02秒".
std::string firstPage(const std::string& count);

/// The zero-result page.
std::string zeroResultPage();

/// The home redirect page for the site root `root`.
std::string homeRedirectPage(const std::string& root);

/// A result page whose result table holds `rows`; `tableTag` replaces the table's tag
/// text when not empty.
std::string resultPage(const std::vector<SiteRow>& rows, const std::string& tableTag = {});

/// A detail page holding `body` inside its body element.
std::string detailPage(const std::string& body);

/// The site's refusal page.
std::string refusalPage();

} // namespace zorvane::testkit
