// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/SiteEndpoints.h"

#include <chrono>
#include <ctime>

#include "protocol/ResourceSite.h"
#include "server/domain/Catalogue.h"
#include "server/domain/DailyActivity.h"
#include "server/domain/DailyBudget.h"
#include "server/domain/Numbers.h"
#include "server/domain/RequestRate.h"
#include "server/domain/SearchKey.h"
#include "server/domain/SearchResultCache.h"
#include "server/domain/Utf8.h"
#include "server/http/FormFields.h"
#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"
#include "server/http/HttpRouter.h"
#include "server/http/Replies.h"
#include "server/http/SearchKeywords.h"
#include "server/pages/SitePages.h"
#include "server/storage/CatalogueVersion.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

using protocol::kPageSize;
constexpr std::size_t kMaxResults = 1000;
constexpr std::int64_t kMaxPage = kMaxResults / kPageSize;

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SiteEndpoints::SiteEndpoints(ConnectionPool& pool, DailyBudget& detailBudget,
                             RequestRate& searchRate, SearchResultCache& results,
                             DailyActivity& activity)
    : m_pool(pool), m_detailBudget(detailBudget), m_searchRate(searchRate), m_results(results),
      m_activity(activity)
{}

void SiteEndpoints::install(HttpRouter& router)
{
    router.get("/", [](const HttpRequest&, HttpResponse& response) {
        response.setContent(site::homePage(), kHtmlContentType);
    });
    router.get(std::string(protocol::kSearchPath),
               [this](const auto& request, auto& response) { searchPage(request, response); });
    router.get(R"(/file/(\d{1,18}))",
               [this](const auto& request, auto& response) { detail(request, response); });
}

void SiteEndpoints::searchPage(const HttpRequest& request, HttpResponse& response) const
{
    // Every result page counts, refused ones too: each costs the server a look.
    const double now = secondsNow();
    if (!m_searchRate.take(request.remoteAddress, now)) {
        const double wait = m_searchRate.waitSeconds(request.remoteAddress, now);
        response.status = 429;
        response.setHeader("Retry-After", std::to_string(static_cast<long long>(wait) + 1));
        response.setContent(site::tooFrequentPage(m_siteRoot), kHtmlContentType);
        return;
    }
    // The query is decoded here rather than by the listener, so that broken escapes and
    // bytes that are not UTF-8 are refused instead of passed on.
    const std::size_t question = request.target.find('?');
    const auto query = parseForm(question == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(request.target).substr(question + 1),
                                 PlusSign::Blank);
    if (!query) {
        return badRequest(response, "broken query encoding");
    }
    const auto field = [&](std::string_view name) {
        return std::string(formField(*query, name).value_or(std::string_view()));
    };
    const std::string raw = field(protocol::kWordsField);
    if (!utf8::isValid(raw)) {
        return badRequest(response, std::string(protocol::kWordsField) + " is not UTF-8");
    }
    std::int64_t page = 1;
    if (const std::string pageText = field(protocol::kPageField); !pageText.empty()) {
        const auto parsed = parseBoundedInt(pageText, 1, kMaxPage);
        if (!parsed) {
            return badRequest(response, std::string(protocol::kPageField) +
                                            " must be a number from 1 to " +
                                            std::to_string(kMaxPage));
        }
        page = *parsed;
    }
    const std::string keywords = searchKeywords(raw);
    if (keywords.empty()) {
        response.setContent(site::homeRedirectPage(m_siteRoot), kHtmlContentType);
        return;
    }

    const auto started = std::chrono::steady_clock::now();
    const auto connection = m_pool.acquire();
    // The pages of one keyword are slices of one ranked list, kept while the catalogue
    // stays as it was (its version is read before the search, so a change during it
    // is seen by the next page).
    std::string key;
    for (const std::string& word : keywordKeys(keywords)) {
        key += word + '\n';
    }
    const auto outcomePointer = m_results.get(key, catalogueVersion(*connection), now, [&] {
        return Catalogue(*connection).searchWithin(keywords, kMaxResults, m_searchBounds);
    });
    const SearchOutcome& outcome = *outcomePointer;
    const std::vector<Resource>& found = outcome.resources;
    m_activity.count(DailyActivity::Kind::SiteSearch, std::time(nullptr));
    if (found.empty()) {
        response.setContent(site::zeroResultPage(raw, outcome.cutShort), kHtmlContentType);
        return;
    }
    site::ResultPageInput input;
    input.siteRoot = m_siteRoot;
    input.keywords = raw;
    input.total = static_cast<std::int64_t>(found.size());
    input.page = static_cast<int>(page);
    input.pageCount = static_cast<int>((input.total + kPageSize - 1) / kPageSize);
    input.cutShort = outcome.cutShort;
    const auto first = static_cast<std::size_t>((page - 1) * kPageSize);
    for (std::size_t i = first; i < found.size() && i < first + kPageSize; ++i) {
        input.items.push_back(found[i]);
    }
    input.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    response.setContent(site::resultPage(input), kHtmlContentType);
}

void SiteEndpoints::detail(const HttpRequest& request, HttpResponse& response) const
{
    const std::string& resourceId = request.pathParameters.at(0); // the ID of /file/ID
    const auto id = parseBoundedInt(resourceId, 1, INT64_MAX);
    const auto connection = m_pool.acquire();
    const auto resource = id ? Catalogue(*connection).find(*id) : std::nullopt;
    if (!resource) {
        response.status = 404;
        response.setContent(site::notFoundPage(m_siteRoot), kHtmlContentType);
        return;
    }
    // The refusal page is an ordinary page (status 200): the client recognises it by
    // its text, and would take an error status for a failed request. A HEAD request
    // gets no page, so it takes nothing from the allowance.
    if (request.method != "HEAD" &&
        !m_detailBudget.take(request.remoteAddress, DailyBudget::dayOf(std::time(nullptr)))) {
        response.setContent(site::refusalPage(), kHtmlContentType);
        response.refusal = "detail-budget";
        return;
    }
    if (request.method != "HEAD") {
        m_activity.count(DailyActivity::Kind::DetailPage, std::time(nullptr));
    }
    response.setContent(site::detailPage(m_siteRoot, *resource), kHtmlContentType);
}

} // namespace zorvane::server
