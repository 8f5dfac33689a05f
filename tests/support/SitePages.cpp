// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SitePages.h"

namespace zorvane::testkit {

namespace {
// The table's opening tag without its angle brackets: resultPage adds "<" and ">" around it. A
// tableTag passed in as a replacement must likewise leave them out.
const std::string kResultTableTag =
    R"(table style="width:700px;word-break:break-all;word-wrap:break-word" border="0" )"
    R"(cellpadding="0" cellspacing="0")";
}

std::string countCell(const std::string& sentence)
{
    // firstPage and zeroResultPage both build their count through this cell, so the count markup
    // is the same on every page.
    return R"(<td align="right" nowrap style="padding-right:10px">)" + sentence + "</td>";
}

std::string firstPage(const std::string& count)
{
    return "<html><head><title>s</title></head><body><table width=\"100%\"><tr><td>w</td>" +
           countCell("找到" + count + "个资源，用时0.02秒") + "</tr></table></body></html>";
}

std::string zeroResultPage()
{
    return "<html><body><table><tr>" + countCell("找到0个资源，用时0秒") +
           "</tr></table></body></html>";
}

std::string homeRedirectPage(const std::string& root)
{
    return "<html><script>location.href='" + root + "'</script></html>";
}

// Each row becomes one tr and each cell one td. A cell with an href gets a link and one without
// gets a plain span. Either is followed by the size label span, which is written even when
// sizeLabel is empty.
std::string resultPage(const std::vector<SiteRow>& rows, const std::string& tableTag)
{
    std::string page =
        "<html><body><div>\n<" + (tableTag.empty() ? kResultTableTag : tableTag) + ">\n";
    for (const SiteRow& row : rows) {
        page += "<tr>\n";
        for (const SiteCell& cell : row) {
            page += "<td class=\"r\">";
            if (!cell.href.empty()) {
                page += "<a href=\"" + cell.href + "\" target=\"_blank\">" + cell.caption + "</a>";
            } else {
                page += "<span>" + cell.caption + "</span>";
            }
            page += "<br/><span class=\"s\">" + cell.sizeLabel + "</span></td>\n";
        }
        page += "</tr>\n";
    }
    // The closing paragraph holds a size text outside the result table. A page parser must
    // therefore take sizes only from the table's cells.
    return page + "</table>\n<p>文件大小：9 TB</p></div></body></html>";
}

std::string detailPage(const std::string& body)
{
    return "<html><head><title>d</title></head><body>" + body + "</body></html>";
}

std::string refusalPage()
{
    return "<html><head><title>抱歉，请您明天再来</title></head><body>服务器负担过重，请明天再来。"
           "</body></html>";
}

} // namespace zorvane::testkit
