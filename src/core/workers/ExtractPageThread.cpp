// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workers/ExtractPageThread.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SearchObjList.h"
#include "core/common/Settings.h"
#include "core/common/SharedRecords.h"
#include "core/common/TextHelpers.h"
#include "core/common/UsageReport.h"
#include "core/html/HtmlText.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTag.h"
#include "core/html/THtmlTags.h"
#include "core/platform/HttpBatch.h"
#include "core/platform/HttpClient.h"
#include "core/workers/BrowserAgent.h"
#include "core/workers/PcrePattern.h"
#include "protocol/CodePage.h"
#include "protocol/QtText.h"
#include "protocol/ResourceSite.h"

namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;
using zorvane::workers::PcrePattern;

namespace {

// Markers looked for in the text of the first search page. The first two are taken from the site's
// protocol constants, and the count is read from the start marker up to ">".
const QString kZeroResultMarker = protocol::toQString(protocol::kZeroResultCell);
const QString kCountStartMarker = protocol::toQString(protocol::kCountCellStart);
const QString kCountAfterMarker = QStringLiteral(">");
const QString kCountStopChar = protocol::toQString(protocol::kCountStop);
const QString kResultTableTag = protocol::toQString(protocol::kResultTableTag);
// Compared without regard to ASCII case by indexOfAscii, so "</TABLE>" also ends a cell's size
// search.
const QString kTableEnd = QStringLiteral("</table>");
const QString kLinkName = QStringLiteral("a");
const QString kHrefName = QStringLiteral("href");

/// Raised inside the search when the window that should hear of it is gone, or when it
/// asked the search to stop.
struct EndQuietly
{};

/// Compiled once and never destroyed: a worker may still be matching while the process
/// runs its static destructors.
template <typename T> class Immortal
{
public:
    // Builds the object in the aligned buffer by placement new. No destructor is declared, so the
    // object is never destroyed.
    template <typename... Args> explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    // std::launder is needed to reach the object created by placement new through a pointer to the
    // raw storage.
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

const PcrePattern& sizePattern()
{
    // The size label, then a number that is either "1,234.56", "12.5" or "12", then one blank and
    // a unit of letters; the alternatives are tried in that order. Built on the first call, which
    // C++ makes thread-safe.
    static const Immortal<PcrePattern> pattern(
        protocol::toQByteArray(protocol::kSizeLabel) +
        QByteArrayLiteral("((\\d+\\,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-z,A-Z]+"));
    return pattern.get();
}

const PcrePattern& digitPattern()
{
    static const Immortal<PcrePattern> pattern(QByteArrayLiteral("\\d"));
    return pattern.get();
}

// A first page holding the site root framed by these protocol strings is taken as a redirect home
// and reported as nothing found.
QString homeRedirectMarker()
{
    return protocol::toQString(protocol::kHomeRedirectStart) + QString::fromUtf8(SiteRoot()) +
           protocol::toQString(protocol::kHomeRedirectEnd);
}

// Bytes EncodeSiteKeyWords copies unescaped. Every byte of a multi-byte UTF-8 character lies
// outside these ranges and list, so it is always escaped.
bool isSiteSafeByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!$'()*-.@_").contains(c);
}

/// Index of the first `needle` in `text` at or after `from`, the ASCII letters compared
/// without case; -1 when there is none.
qsizetype indexOfAscii(QStringView text, QStringView needle, qsizetype from)
{
    // Stops once the rest of `text` is shorter than `needle`, so a `from` past the end gives -1.
    for (qsizetype at = from; at + needle.size() <= text.size(); ++at) {
        if (zorvane::html::SameText(text.mid(at, needle.size()), needle)) {
            return at;
        }
    }
    return -1;
}

} // namespace

TZYHExtractPageThread::TZYHExtractPageThread() = default;

// Runs the whole search. A quiet end sends nothing. Any other exception is turned into one
// failure, logged as "E1" and sent, unless a stop was asked for meanwhile.
void TZYHExtractPageThread::Execute()
{
    // Filled inside the catch blocks but reported after them, so an exception raised while
    // reporting is caught by its own handler below.
    TFailure failure;
    try {
        Search();
        return;
    } catch (const EndQuietly&) {
        return; // nobody is listening any more, or the window asked us to stop
    } catch (const std::exception& error) {
        failure = FailureOf(error);
    } catch (...) {
        failure = TFailure{FailureKind::Malformed, QStringLiteral("unknown error"), 0};
    }
    if (StopRequested()) {
        return; // the page in flight failed after the stop: nobody waits for its outcome
    }
    // NotifyFailure calls CheckStop, and both it and WriteLog may throw; every exception here is
    // swallowed because the thread has nowhere left to report.
    try {
        WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(failure.Text));
        NotifyFailure(std::move(failure));
    } catch (...) {
        // The window is gone or memory ran out: nothing left to report to.
    }
}

void TZYHExtractPageThread::Search()
{
    platform::HttpClient client;
    CheckStop();
    // The report goes out with the client's own agent, before the site's are set.
    SendUsageReport(client);

    CheckStop();
    // Site pages go through their own batch with the browser agent, apart from the usage report's
    // client.
    platform::HttpBatch pages(zorvane::workers::kBrowserAgent, SiteRoot() + "/",
                              platform::HttpClient::kDefaultStallTimeout,
                              platform::HttpClient::kDefaultTotalTimeout);
    const QByteArray firstAddress = PageAddress(0);
    const int firstRequest = pages.start(firstAddress);
    // Page 1 is requested beside the first address only when more than one page may be in flight.
    // Otherwise ReadResultPages requests it in turn.
    const std::optional<int> pageOne =
        FPagesInFlight > 1 ? std::optional<int>(pages.start(PageAddress(1))) : std::nullopt;
    const QString firstPage = QString::fromUtf8(ReadPage(pages, firstRequest));
    CheckStop();
    // When nothing is found, returning destroys the batch, so an early page 1 request is dropped
    // unread.
    if (firstPage.contains(kZeroResultMarker) || firstPage.contains(homeRedirectMarker())) {
        Notify(PowerNotice::NothingFound, 0);
        return;
    }

    int count = 0;
    try {
        // A missing or unreadable count is rethrown with the first address appended, so the log
        // says which page failed.
        count = ReadResultCount(
            GetTextBetween(firstPage, kCountStartMarker, kCountAfterMarker, kCountStopChar));
    } catch (const std::runtime_error& error) {
        // Say which page lacked a usable count.
        throw std::runtime_error(std::string(error.what()) + " (result count of " +
                                 firstAddress.toStdString() + ")");
    }
    // Rounds up: a count of 25 with a PageSize of 10 gives 2 + 1 = 3 pages. A count of 0 gives 0
    // pages, so no result page is read.
    const int pageCount = count / PageSize + (count % PageSize != 0 ? 1 : 0);
    int pagesToRead = pageCount;
    // Over kPageLimit the window is told CountOverPageLimit instead of the count, yet NotifyPage
    // still receives the full pageCount.
    if (pageCount > kPageLimit) {
        pagesToRead = kPageLimit;
        Notify(PowerNotice::CountNotice, PowerNotice::CountOverPageLimit);
    } else {
        Notify(PowerNotice::CountNotice, count);
    }

    ReadResultPages(pages, pagesToRead, pageCount, pageOne);
    Notify(PowerNotice::AllPagesRead, 0);
}

void TZYHExtractPageThread::setPagesInFlight(int pages)
{
    // Out-of-range values are clamped into range: 0 becomes 1, and 7 becomes kMostPagesInFlight.
    FPagesInFlight = std::clamp(pages, 1, kMostPagesInFlight);
}

void TZYHExtractPageThread::ReadResultPages(platform::HttpBatch& batch, int pagesToRead,
                                            int pageCount, std::optional<int> pageOne) const
{
    // Request ids indexed by page number, with slot 0 unused. With pagesToRead 0 the loop below
    // never runs, and an early page 1 request stays unread.
    std::vector<int> requests(static_cast<std::size_t>(pagesToRead) + 1, 0);
    int taken = 0; // results handed on in this search
    int nextToRequest = 1;
    if (pageOne && pagesToRead > 0) {
        requests[1] = *pageOne;
        nextToRequest = 2;
    }
    for (int page = 1; page <= pagesToRead; ++page) {
        CheckStop();
        NotifyPage(page, pageCount);
        // This page and the ones after it, up to the pages allowed in flight.
        for (; nextToRequest <= pagesToRead && nextToRequest < page + FPagesInFlight;
             ++nextToRequest) {
            requests[static_cast<std::size_t>(nextToRequest)] =
                batch.start(PageAddress(nextToRequest));
        }
        // Waits for this page even if later ones have arrived, which keeps results in page order.
        ExtractResults(page, ReadPage(batch, requests[static_cast<std::size_t>(page)]), taken);
    }
}

QByteArray TZYHExtractPageThread::PageAddress(int page) const
{
    // The keyword part is re-encoded on every call. Page 0, the first search address, has no page
    // parameter.
    QByteArray address = SiteRoot() + protocol::toQByteArray(protocol::kSearchWordsStart) +
                         EncodeSiteKeyWords(FKeyWords) +
                         protocol::toQByteArray(protocol::kSearchOrder);
    if (page > 0) {
        address += protocol::toQByteArray(protocol::kSearchPageStart) + QByteArray::number(page);
    }
    return address;
}

QByteArray TZYHExtractPageThread::ReadPage(platform::HttpBatch& batch, int request) const
{
    // The predicate lets the wait give up as soon as a stop is asked for; nullopt means it did.
    std::optional<QByteArray> body = batch.wait(request, [this] { return StopRequested(); });
    if (!body) {
        throw EndQuietly{}; // stopped: the requests in flight go with the batch
    }
    return std::move(*body);
}

void TZYHExtractPageThread::ExtractResults(int page, const QByteArray& body, int& taken) const
{
    // Every result of the page records this page's address as its Referer.
    const QByteArray address = PageAddress(page);
    const QString text = QString::fromUtf8(body);
    THtmlParser parser;
    parser.Parse(text);
    const QString keyWords = zorvane::protocol::fromAnsi(FKeyWords);

    // Size text beyond what each cell may keep on its own comes out of one budget per page.
    qsizetype sizeTextBudget = kPageSizeTextBudget;
    int takenOnPage = 0;
    qint64 dropped = 0;
    const auto& tables = parser.Tables();
    for (int t = 0; t < tables.Count(); ++t) {
        const auto* table = tables.Items(t);
        if (!zorvane::html::SameText(table->TagSource(), kResultTableTag)) {
            continue;
        }
        const auto& rows = table->Rows();
        for (int r = 0; r < rows.Count(); ++r) {
            const auto& cells = rows.Items(r)->Cells();
            for (int c = 0; c < cells.Count(); ++c) {
                // Once a limit is reached, the rest of this row's cells are counted and skipped.
                // The break leaves only the cell loop, so each later row adds all of its cells to
                // `dropped`.
                if (takenOnPage >= kMostResultsPerPage || taken >= kMostResultsPerSearch) {
                    dropped += cells.Count() - c; // counted, never looked into
                    break;
                }
                ++takenOnPage;
                ++taken;
                const auto* cell = cells.Items(c);
                auto result = std::make_shared<TSearchObj>();
                result->Referer = QString::fromUtf8(address);
                // InnerTextPos is passed as a 1-based position into the parser's HTML text.
                result->Size = ExtractSizeText(cell->InnerTextPos(), parser.HTML(),
                                               kSizeTextFreePerCell + sizeTextBudget);
                // The max keeps a short size text from refilling the budget.
                sizeTextBudget -=
                    std::max<qsizetype>(result->Size.size() - kSizeTextFreePerCell, 0);
                const auto& tags = cell->Tags();
                const int examined = std::min(tags.Count(), kMostTagsPerCell);
                // Each link tag among the first kMostTagsPerCell overwrites the fields, so the
                // last one wins. A cell without a link keeps an empty caption, address and
                // keywords.
                for (int i = 0; i < examined; ++i) {
                    const auto* tag = tags.Items(i);
                    if (zorvane::html::SameText(tag->Name(), kLinkName)) {
                        result->KeyWords = keyWords;
                        result->Caption = tag->Text();
                        result->SearchUrl = tag->AttributeValue(kHrefName);
                    }
                }
                auto record = std::make_unique<TThreadMessageData>();
                record->ResultObject = result;
                // Checked before each send, so no result goes out after a stop.
                CheckStop();
                // A result joins SearchObjList only after the window took it; an undelivered one
                // ends the search quietly.
                if (platform::sendOwned(FMainHandle, Msg::ThreadOver, PowerNotice::OneResult,
                                        std::move(record)) == platform::SendResult::NotDelivered) {
                    throw EndQuietly{};
                }
                SearchObjList.Add(result);
            }
        }
    }
    if (dropped > 0) {
        // A real page holds ten results: the rest of a page that floods is left out, and said so.
        WriteLog(QStringLiteral("W1"),
                 zorvane::protocol::toAnsi(
                     QStringLiteral("left out %1 results of %2 (at most %3 a page and %4 a search)")
                         .arg(dropped)
                         .arg(QString::fromUtf8(address))
                         .arg(kMostResultsPerPage)
                         .arg(kMostResultsPerSearch)));
    }
}

void TZYHExtractPageThread::Notify(unsigned wParam, platform::LParam lParam) const
{
    CheckStop();
    if (platform::SendMessage(FMainHandle, Msg::ThreadOver, wParam, lParam) ==
        platform::SendResult::NotDelivered) {
        throw EndQuietly{};
    }
}

void TZYHExtractPageThread::NotifyFailure(TFailure failure) const
{
    CheckStop();
    // The delivery result is ignored: this is the last message of a failed search, whether it
    // arrives or not.
    platform::sendOwned(FMainHandle, Msg::ThreadOver, PowerNotice::Failed,
                        std::make_unique<TFailure>(std::move(failure)));
}

void TZYHExtractPageThread::NotifyPage(int page, int pages) const
{
    CheckStop();
    if (platform::SendMessage(FMainHandle, Msg::PageProgress, static_cast<platform::WParam>(page),
                              pages) == platform::SendResult::NotDelivered) {
        throw EndQuietly{};
    }
}

void TZYHExtractPageThread::CheckStop() const
{
    if (StopRequested()) {
        throw EndQuietly{};
    }
}

QString ExtractSizeText(int APos, const QString& AText, qsizetype keepAtMost)
{
    // Turns the 1-based APos into an index, with 0 or a negative position starting at the front:
    // APos 5 gives index 4.
    const qsizetype start = APos < 1 ? 0 : static_cast<qsizetype>(APos) - 1;
    if (start >= AText.size()) {
        return QString();
    }
    // A table that never ends must not make every cell look through the rest of the page.
    const QStringView examined = QStringView(AText).mid(start, kSizeTextLimit);
    const qsizetype end = indexOfAscii(examined, kTableEnd, 0);
    // The kept text includes the "</table>" itself when one is found.
    const QStringView collected = end < 0 ? examined : examined.left(end + kTableEnd.size());
    QStringView kept = collected;
    // The pattern matches UTF-8 bytes, so the match offsets slice `utf8`, not the QString view.
    const QByteArray utf8 = collected.toUtf8();
    QString matched;
    try {
        if (const auto match = sizePattern().find(utf8)) {
            matched = QString::fromUtf8(utf8.mid(match->begin, match->end - match->begin));
            kept = matched;
        }
    } catch (const std::runtime_error&) {
        // A match that the engine cannot finish counts as no match.
    }
    // A negative `keepAtMost` keeps nothing.
    kept = kept.left(std::max<qsizetype>(keepAtMost, 0));
    // A high surrogate at the end means the cut fell between the two halves of a pair.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) {
        kept.chop(1); // never half a character
    }
    return kept.toString();
}

QByteArray EncodeSiteKeyWords(const QByteArray& AKeyWords)
{
    const QByteArray utf8 = zorvane::protocol::fromAnsi(AKeyWords).toUtf8();
    QByteArray encoded;
    // Each byte needs at most three characters, as "%XX".
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isSiteSafeByte(c)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // The cast keeps bytes above 0x7F from being formatted as negative numbers. Byte 0x0A
            // becomes "a", then "0a", then "0A".
            encoded += QByteArray::number(static_cast<unsigned char>(c), 16)
                           .rightJustified(2, '0')
                           .toUpper();
        }
    }
    return encoded;
}

int ReadResultCount(const QString& ACountText)
{
    const QByteArray utf8 = ACountText.toUtf8();
    QByteArray digits;
    qsizetype offset = 0;
    // Each match is a single digit, and the search resumes after it, so "1,234" collects "1234".
    while (const auto match = digitPattern().find(utf8, offset)) {
        digits += utf8.mid(match->begin, match->end - match->begin);
        offset = match->end;
    }
    bool ok = false;
    // toInt fails on an empty string (no digits) and on values beyond int, such as "99999999999";
    // either case is raised as an error below.
    const int count = digits.toInt(&ok);
    if (!ok) {
        throw std::runtime_error("'" + digits.toStdString() + "' is not a valid integer value");
    }
    return count;
}
