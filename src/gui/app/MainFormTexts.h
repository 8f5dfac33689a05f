// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's own texts: its caption, messages, status lines and menu items, as the
// user reads them.

namespace mainform {

// The window's texts.
inline constexpr const char* kCaption = "ZorvaneV1.1--QQ群：604712839";
// Shown when a search is asked for with no keywords.
inline constexpr const char* kEnterKeywords = "请输入搜索关键词!";
// Power search refuses the lucky search, which goes by kLuckSearching instead.
inline constexpr const char* kNoLuckInPowerMode = "强力搜索不能碰运气!";
// Warns before a power search that it runs slowly.
inline constexpr const char* kPowerSearchNotice = "强力搜索速度较慢，请耐心等待！";
inline constexpr const char* kNoResult = "没有搜索到资源！";
inline constexpr const char* kSearching = "正在搜索";
inline constexpr const char* kLuckSearching = "资源搜索中...";
// The search service's failures come in three kinds, each with its own text: no connection, a
// reply that cannot be read, and a refusal, which names a used-up daily quota or too many
// requests.
inline constexpr const char* kServiceUnreachable = "无法连接搜索服务，请稍后再试！";
inline constexpr const char* kServiceReplyUnreadable = "搜索服务的回答无法识别，请稍后再试！";
inline constexpr const char* kServiceRefused =
    "搜索服务拒绝了本次搜索（今日搜索额度已用完或请求过多），请稍后再试！";
// The resource site's failures follow the same three kinds; its refusal names a used-up daily
// visit count and so points to the next day.
inline constexpr const char* kSiteUnreachable = "无法连接资源网站，请稍后再试！";
inline constexpr const char* kSitePagesUnreadable = "资源网站的页面无法识别，请稍后再试！";
inline constexpr const char* kSiteRefused =
    "资源网站拒绝了请求（今日访问次数已用完），请明天再试！";
// %1 takes the forum address, which the user is asked to copy into a browser; it shows after a
// line break.
inline constexpr const char* kCannotOpenForum =
    "无法打开浏览器访问论坛，请复制下面的地址到浏览器中打开：\n%1";
inline constexpr const char* kCopied = "复制成功！";
inline constexpr const char* kFetchAddressFirst = "请先获取下载地址！";
// %1 takes the reason the address could not be fetched, such as kNoLinkOnDetailPage.
inline constexpr const char* kFetchFailedBecause = "获取下载地址失败：%1";
inline constexpr const char* kNoLinkOnDetailPage = "详情页中没有下载地址";
inline constexpr const char* kStopped = "已停止";
// %1 is the page being read and %2 the number of pages, so the third of ten reads 正在搜索（第 3/10 页）.
inline constexpr const char* kPageProgress = "正在搜索（第 %1/%2 页）";
// The service count has one number; the power count adds the pages read so far (%2) out of all
// pages (%3).
inline constexpr const char* kServiceCount = "共 %1 个资源";
inline constexpr const char* kPowerfulCount = "共 %1 个资源（已读 %2/%3 页）";
// Captions for searching and for stopping.
inline constexpr const char* kSearchCaption = "搜索";
inline constexpr const char* kStopCaption = "停止";
// Four sort states: by size in both directions, then by name in both directions.
inline constexpr const char* kSortedBySizeLargestFirst = "按大小排序（从大到小）";
inline constexpr const char* kSortedBySizeSmallestFirst = "按大小排序（从小到大）";
inline constexpr const char* kSortedByNameForward = "按名称排序（从 A 到 Z）";
inline constexpr const char* kSortedByNameBackward = "按名称排序（从 Z 到 A）";
// %1 counts the addresses copied, as %1 in kSentAll counts those sent.
inline constexpr const char* kCopiedAll = "已复制 %1 个下载地址！";
inline constexpr const char* kNothingToCopy = "没有可复制的下载地址！";
inline constexpr const char* kSentAll = "已将 %1 个下载地址发送到下载工具！";
inline constexpr const char* kNothingToSend = "没有可发送的下载地址！";
// %1 counts the duplicates merged.
inline constexpr const char* kMerged = "已合并 %1 个重复项！";
inline constexpr const char* kNoDuplicates = "没有重复项！";
inline constexpr const char* kCopyright =
    "Zorvane V1.1\n"
    "版权所有 © 2026 Zorvane 开发组。\n\n"
    "本软件免费提供，仅用于检索互联网上公开的电驴（ed2k）资源链接，"
    "不存储、不提供任何文件。请遵守当地法律法规，尊重他人版权。\n\n"
    "联系邮箱：support@zorvane.example";

inline constexpr const char* kUpdaterName = "Bremupd";
inline constexpr const char* kUpdaterVersion = "1.0";

// The list's context menu.
inline constexpr const char* kMenuCopyAll = "复制全部地址";
// Menu items for the whole list come before those for the selection.
inline constexpr const char* kMenuSendAll = "全部发送到下载工具";
inline constexpr const char* kMenuSortBySize = "按大小排序";
inline constexpr const char* kMenuSortByName = "按名称排序";
inline constexpr const char* kMenuMerge = "合并重复项";
inline constexpr const char* kMenuStop = "停止搜索";
inline constexpr const char* kMenuCopySelected = "复制所选地址";
inline constexpr const char* kMenuSendSelected = "发送所选到下载工具";
inline constexpr const char* kMenuCopyNames = "复制名称";
inline constexpr const char* kMenuOpenDetail = "在浏览器中打开详情页";
inline constexpr const char* kMenuFetchAll = "获取全部下载地址";
inline constexpr const char* kMenuDownloadTool = "下载工具设置";

// The selection and its actions.
inline constexpr const char* kNothingSelected = "没有选中的资源！";
// %1 counts the names copied.
inline constexpr const char* kCopiedNames = "已复制 %1 个名称！";
inline constexpr const char* kCannotOpenPages = "无法在浏览器中打开详情页！";
// Asked before %1 detail pages are opened in the browser.
inline constexpr const char* kOpenManyPages = "将在浏览器中打开 %1 个详情页？";
// %1 results shown of %2, so a filter that leaves 12 of 40 reads 显示 12 / 40.
inline constexpr const char* kShownCount = "显示 %1 / %2";
inline constexpr const char* kFilterPlaceholder = "筛选名称（Ctrl+F）";
inline constexpr const char* kFilterSizeLabel = "大小：";
// Sizes in the filter are written with a unit letter, such as 700M or 4.5G.
inline constexpr const char* kFilterMinPlaceholder = "最小，如 700M";
inline constexpr const char* kFilterMaxPlaceholder = "最大，如 4.5G";
// %1 is the text that could not be read as a size.
inline constexpr const char* kSizeUnreadable = "无法识别的大小：%1（可写 700M、4.5G 等）";
inline constexpr const char* kSizeBoundsCrossed = "最小大小大于最大大小！";
// %1 addresses fetched so far of %2.
inline constexpr const char* kFetchingAll = "正在获取下载地址（%1/%2）";
inline constexpr const char* kFetchedAll = "已获取 %1 个下载地址";
// %1 addresses fetched and %2 failed.
inline constexpr const char* kFetchedAllWithFailures = "已获取 %1 个下载地址，%2 个失败";
inline constexpr const char* kFetchAllStopped = "已停止获取下载地址（已获取 %1 个）";
inline constexpr const char* kNothingToFetch = "没有需要获取的下载地址！";
// %1 addresses with a total size of %2 GB.
inline constexpr const char* kConfirmSend = "将 %1 个下载地址（共 %2 GB）发送到下载工具？";

} // namespace mainform

/// The taken marks cannot be written: they last until the program ends.
inline constexpr const char* kMarksNotKept = "无法保存已复制标记，本次运行结束后不再保留";
