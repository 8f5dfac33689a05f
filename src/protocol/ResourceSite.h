// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the powerful search and the resource site agree on: the address of a result page,
// the number of results on one page, and the fixed pieces of markup by which the client
// finds its way through the site's pages. The site writes each piece exactly as spelled
// here (the client compares them exactly, but for the result table's tag text, which it
// compares with the ASCII letters folded).
//
// UTF-8 text, usable as it is by the server and through QtText.h by the client.

#include <string_view>

namespace zorvane::protocol {

// --- Result page addresses: "/s.php?w=" keywords "&order=0" ["&page=" n] ---

/// Results on one full result page.
inline constexpr int kPageSize = 10;

/// Path of the result pages (and of the site's search form).
inline constexpr std::string_view kSearchPath = "/s.php";
/// Query fields of a result page: the keywords and the page number (from 1; none: 1).
inline constexpr std::string_view kWordsField = "w";
inline constexpr std::string_view kPageField = "page";

/// The address of a result page relative to the site's root, in three pieces: the start
/// before the keywords (in the site's query encoding), the fixed order after them, and
/// the start of the page number, which the first request of a search leaves out.
inline constexpr std::string_view kSearchWordsStart = "/s.php?w=";
inline constexpr std::string_view kSearchOrder = "&order=0";
inline constexpr std::string_view kSearchPageStart = "&page=";
static_assert(kSearchWordsStart.starts_with(kSearchPath));

// --- The first result page: the count cell ---

/// Start of the cell that states the result count, up to (not including) the ">" that
/// closes its tag. The cell's text is a sentence such as "找到1,234个资源，用时0.02秒": the
/// client reads the ASCII digits before kCountStop as the count.
inline constexpr std::string_view kCountCellStart =
    "<td align=\"right\" nowrap style=\"padding-right:10px\"";
/// Where the count's part of the sentence ends.
inline constexpr std::string_view kCountStop = "，";

/// The count cell of a search that found nothing; a first page holding it ends the search
/// with "nothing found".
inline constexpr std::string_view kZeroResultCell =
    "<td align=\"right\" nowrap style=\"padding-right:10px\">找到0个资源，用时0秒</td>";
static_assert(kZeroResultCell.starts_with(kCountCellStart));

/// The page the site answers a search without keywords with: this script, with the
/// site's root (scheme and host, no trailing slash) between the two pieces. A first page
/// holding it ends the search with "nothing found" too.
inline constexpr std::string_view kHomeRedirectStart = "<script>location.href='";
inline constexpr std::string_view kHomeRedirectEnd = "'</script>";

// --- Result pages: the result table ---

/// Tag text (between "<" and ">") of the table whose cells are the results. Each cell
/// holds a link to the result's detail page (its text the result's name) and the size
/// label.
inline constexpr std::string_view kResultTableTag =
    "table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
    "cellpadding=\"0\" cellspacing=\"0\"";

/// Label before a size: kSizeLabel, a number ("1,234.56", "1.25" or "800"), a blank and a
/// unit of ASCII letters ("1.25 GB", "800 Bytes").
inline constexpr std::string_view kSizeLabel = "文件大小：";
/// Length of kSizeLabel in UTF-16 characters (the client's texts are UTF-16).
inline constexpr int kSizeLabelLength = 5;
static_assert(kSizeLabel.size() == 3 * kSizeLabelLength, "five characters of three bytes each");

// --- Detail pages ---

/// Start of the anchor whose target is the resource's ed2k link: the link runs from
/// "ed2k://" up to the anchor's closing quote.
inline constexpr std::string_view kDetailLinkStart = "<a href=\"ed2k://";

/// Start of the page that turns a visitor away for the rest of the day (an ordinary page
/// with status 200, recognised by this text).
inline constexpr std::string_view kRefusalMarker =
    "<title>抱歉，请您明天再来</title></head><body>服务器负担过重";

} // namespace zorvane::protocol
