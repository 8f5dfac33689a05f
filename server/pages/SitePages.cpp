// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/pages/SitePages.h"

#include "protocol/ResourceSite.h"
#include "server/domain/Numbers.h"
#include "server/pages/HtmlText.h"
#include "server/pages/PageFrame.h"

namespace zorvane::server::site {

namespace {

std::string searchForm(std::string_view keywords)
{
    // The keywords are escaped into the value attribute; the hidden order field is always 0.
    return "<form action=\"" + std::string(protocol::kSearchPath) +
           "\" method=\"get\"><input type=\"text\" name=\"" + std::string(protocol::kWordsField) +
           "\" value=\"" + html::escape(keywords) +
           "\"><input type=\"hidden\" name=\"order\" value=\"0\">"
           "<input type=\"submit\" value=\"搜索\"></form>\n";
}

std::string searchAddress(std::string_view keywords, int page)
{
    // The keywords are query-encoded into the address. pager then escapes the whole address for
    // the href, so any & in it becomes &amp; inside the attribute.
    return std::string(protocol::kSearchWordsStart) + html::queryEncode(keywords) +
           std::string(protocol::kSearchOrder) + std::string(protocol::kSearchPageStart) +
           std::to_string(page);
}

std::string pager(const ResultPageInput& input)
{
    std::string out = "<p class=\"pager\">";
    // There is a previous link only from page 2 on, and a next link only before the last page. On
    // page 1 of 3, only 下一页 appears.
    if (input.page > 1) {
        out += "<a href=\"" + html::escape(searchAddress(input.keywords, input.page - 1)) +
               "\">上一页</a> ";
    }
    out += "第" + std::to_string(input.page) + "页，共" + std::to_string(input.pageCount) + "页";
    if (input.page < input.pageCount) {
        out += " <a href=\"" + html::escape(searchAddress(input.keywords, input.page + 1)) +
               "\">下一页</a>";
    }
    return out + "</p>\n";
}

std::string summaryTable(std::string_view keywords, std::string_view countCell)
{
    // countCell goes in as markup; only the keywords are escaped.
    return "<table width=\"700\"><tr><td>“" + html::escape(keywords) + "”的搜索结果</td>" +
           std::string(countCell) + "</tr></table>\n";
}

constexpr std::string_view kCutShortNote =
    "<p class=\"partial\">这个关键词涉及的资源太多，本次只查看了其中一部分，结果可能不全；"
    "换个更具体的关键词可以搜得更准。</p>\n";

} // namespace

std::string resultPage(const ResultPageInput& input)
{
    // With a total of 12, the cell reads 找到12个资源, then kCountStop, then 用时 and the seconds to
    // three decimals.
    const std::string countCell =
        std::string(protocol::kCountCellStart) + ">找到" + std::to_string(input.total) + "个资源" +
        std::string(protocol::kCountStop) + "用时" + fixedPoint(input.seconds, 3) + "秒</td>";
    std::string out = pageHead(html::escape(input.keywords) + " - 资源搜索");
    out += searchForm(input.keywords);
    out += summaryTable(input.keywords, countCell);
    // The note sits between the summary and the result table, so a search that was cut short still
    // lists what it found.
    if (input.cutShort) {
        out += kCutShortNote;
    }
    out += "<" + std::string(protocol::kResultTableTag) + ">\n";
    for (const Resource& resource : input.items) {
        // Resource names go in unescaped. The link is absolute: siteRoot, then /file/ and the id,
        // so id 42 gives siteRoot followed by /file/42.
        out += "<tr><td><a href=\"" + input.siteRoot + "/file/" + std::to_string(resource.id) +
               "\">" + resource.link.name + "</a><br>" + std::string(protocol::kSizeLabel) +
               html::sizeText(resource.link.size) + "</td></tr>\n";
    }
    out += "</table>\n";
    out += pager(input);
    out += kPageFoot;
    return out;
}

std::string zeroResultPage(std::string_view keywords, bool cutShort)
{
    std::string out = pageHead(html::escape(keywords) + " - 资源搜索");
    out += searchForm(keywords);
    out += summaryTable(keywords, protocol::kZeroResultCell);
    // A search that was cut short shows the note in place of the nothing-found line, since more
    // may exist.
    out += cutShort ? std::string(kCutShortNote) : "<p>没有找到相关资源，请换个关键词试试。</p>\n";
    out += kPageFoot;
    return out;
}

std::string tooFrequentPage(std::string_view siteRoot)
{
    return pageHead("搜索过于频繁") + "<p>搜索过于频繁，请稍后再试。</p><p><a href=\"" +
           std::string(siteRoot) + "/\">返回首页</a></p>\n" + std::string(kPageFoot);
}

std::string homeRedirectPage(std::string_view siteRoot)
{
    return pageHead("资源搜索") + std::string(protocol::kHomeRedirectStart) +
           std::string(siteRoot) + std::string(protocol::kHomeRedirectEnd) + "\n" +
           std::string(kPageFoot);
}

std::string detailPage(std::string_view siteRoot, const Resource& resource)
{
    const Ed2kLink& link = resource.link;
    // The name appears unescaped in the title, the heading and the anchor text; the href is
    // link.toString() as it is.
    std::string out = pageHead(link.name + " - 资源详情");
    out += "<h1>" + link.name + "</h1>\n";
    out += "<p>" + std::string(protocol::kSizeLabel) + html::sizeText(link.size) + "</p>\n";
    // The link's text starts with "ed2k://": the anchor starts as kDetailLinkStart.
    out += "<p>电驴地址：<a href=\"" + link.toString() + "\">" + link.name + "</a></p>\n";
    out += "<p><a href=\"" + std::string(siteRoot) + "/\">返回首页</a></p>\n";
    out += kPageFoot;
    return out;
}

std::string refusalPage()
{
    // This page is built without pageHead. After the charset meta come kRefusalMarker and the
    // text, and then kPageFoot closes body and html.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" +
           std::string(protocol::kRefusalMarker) + "，您今天的浏览次数已经用完，请明天再来。" +
           std::string(kPageFoot);
}

std::string homePage()
{
    // The home page's form starts with empty keywords.
    return pageHead("资源搜索") + "<h1>资源搜索</h1>\n" + searchForm({}) + std::string(kPageFoot);
}

std::string notFoundPage(std::string_view siteRoot)
{
    return pageHead("没有这个资源") + "<p>没有这个资源。</p><p><a href=\"" + std::string(siteRoot) +
           "/\">返回首页</a></p>\n" + std::string(kPageFoot);
}

} // namespace zorvane::server::site
