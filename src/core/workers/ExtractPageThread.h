// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The powerful search: reads up to ten result pages of the resource site for the
// keywords, picks every result out of each page's result table and hands the results
// one at a time to a window in message 1025 (PowerNotice::OneResult), then ends with
// exactly one of AllPagesRead, Failed (with a heap TFailure saying why) or NothingFound.
// A count notice (CountNotice) comes before the pages are read. Before each result page it tells
// which page it reads, of how many the site has (message 1029).
//
// The result pages are requested in their order, up to pagesInFlight() of them at a time,
// and handed on strictly in page order: page k's results follow every result of the pages
// before it, whichever page arrived first. A failed page ends the search after the results
// of the pages before it and none after it. A search asked to stop drops the requests in
// flight at once; it then sends nothing more, requests nothing more and logs nothing more.
//
// The first search address's count says how many pages there are, so the pages after the
// first wait for it. Page 1 does not: with more than one page allowed in flight it goes out
// beside the first search address, since every search that finds anything reads it. When
// the count then finds nothing, its reply is dropped unread.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "core/common/Failure.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"
#include "core/workers/StopRequest.h"

namespace zorvane::platform {
class HttpBatch;
}

class TZYHExtractPageThread final : public zorvane::platform::Thread
{
public:
    /// Most result pages read per search.
    static constexpr int kPageLimit = 10;
    /// Most results taken from one page (a real page holds ten) and from one search; the
    /// cells beyond are counted and the count logged under "W1", never looked into.
    static constexpr int kMostResultsPerPage = 50;
    static constexpr int kMostResultsPerSearch = 500;
    /// Most tags of one cell looked at for its link.
    static constexpr int kMostTagsPerCell = 1000;
    /// Result pages requested at a time unless set otherwise, and the most allowed.
    static constexpr int kDefaultPagesInFlight = 3;
    static constexpr int kMostPagesInFlight = 3;

    TZYHExtractPageThread(); ///< suspended: nothing runs until Thread::start

    void setKeyWords(const QByteArray& keyWords) { FKeyWords = keyWords; } ///< code page 936
    void setMainHandle(zorvane::platform::WindowHandle handle) { FMainHandle = handle; }
    /// The request by which the window may stop this search; none: it runs to its end.
    void setStopRequest(std::shared_ptr<const StopRequest> stop) { FStop = std::move(stop); }
    /// Result pages requested at a time, 1 (one after the other) to kMostPagesInFlight;
    /// other values are brought into that range.
    void setPagesInFlight(int pages);
    int pagesInFlight() const { return FPagesInFlight; }

protected:
    void Execute() override;

private:
    void Search();
    /// The first search address (page == 0) or the address of result page `page`.
    QByteArray PageAddress(int page) const;
    /// The body of request `request` of `batch`; ends the search quietly when a stop is
    /// asked for while waiting.
    QByteArray ReadPage(zorvane::platform::HttpBatch& batch, int request) const;
    /// Reads result pages 1 to `pagesToRead` of the site's `pageCount`, side by side; page 1
    /// is request `pageOne` of `batch` when there is one (started before the count came).
    void ReadResultPages(zorvane::platform::HttpBatch& batch, int pagesToRead, int pageCount,
                         std::optional<int> pageOne) const;
    /// Sends a message for every cell of the result table of result page `page`, whose
    /// reply body is `body`, up to kMostResultsPerPage of them and while the search's
    /// `taken` results stay below kMostResultsPerSearch; logs how many it left out.
    void ExtractResults(int page, const QByteArray& body, int& taken) const;
    /// Sends message 1025; stops the search quietly when the window is gone.
    void Notify(unsigned wParam, zorvane::platform::LParam lParam) const;
    /// Sends the end of a failed search with the reason.
    void NotifyFailure(TFailure failure) const;
    /// Message 1029: result page `page` is being read, of `pages` the site has (of which
    /// the search reads kPageLimit at most).
    void NotifyPage(int page, int pages) const;
    bool StopRequested() const { return FStop && FStop->requested(); }
    /// Ends the search quietly when a stop was asked for.
    void CheckStop() const;

    QByteArray FKeyWords;
    zorvane::platform::WindowHandle FMainHandle = 0;
    std::shared_ptr<const StopRequest> FStop;
    int FPagesInFlight = kDefaultPagesInFlight;
};

/// Most characters of a page examined for one cell's size label, and most kept as its
/// size text: a normal result table ends long before.
inline constexpr qsizetype kSizeTextLimit = 64 * 1024;
/// Size text every cell of a page may keep on its own, and the size text all cells of a
/// page may keep beyond that together: a page whose table never ends cannot make each
/// of its cells keep a long cut of it.
inline constexpr qsizetype kSizeTextFreePerCell = 256;
inline constexpr qsizetype kPageSizeTextBudget = 1024 * 1024;

/// The size label ("文件大小：" number unit) of the result cell whose content starts at the
/// 1-based position APos of the page AText, searched up to the end of the cell's table
/// but in no more than kSizeTextLimit characters; the text searched when there is none.
/// Either is cut to `keepAtMost` characters (never inside a surrogate pair).
QString ExtractSizeText(int APos, const QString& AText, qsizetype keepAtMost = kSizeTextLimit);

/// The keywords as the resource site's "w=" parameter: code page 936 to UTF-8, then
/// letters, digits and "!$'()*-.@_" kept, blank as "+", every other byte as "%XX".
QByteArray EncodeSiteKeyWords(const QByteArray& AKeyWords);

/// The result count of a count sentence such as "找到1,234个资源": its ASCII digits read
/// as one decimal number. Raises std::runtime_error when there are none or too many.
int ReadResultCount(const QString& ACountText);
