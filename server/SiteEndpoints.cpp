/*
 * Serves the site's HTML pages over httplib: the home page, a keyword search at /s.php and a
 * detail page for each resource id. install registers the three routes. searchPage decodes and
 * checks the query, searches the catalogue through a pooled connection and cuts the hits into
 * pages of ten. detail looks the resource up and then charges the view to the caller's daily
 * budget. Both handlers are const and work through the pool and budget given to the constructor.
 */
#include "server/SiteEndpoints.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include <httplib.h>

#include "server/Catalogue.h"
#include "server/ConnectionPool.h"
#include "server/DailyBudget.h"
#include "server/FormFields.h"
#include "server/SitePages.h"
#include "server/Utf8.h"

namespace zorvane::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr int kPageSize = 10;
constexpr std::size_t kMaxResults = 1000;
// 1000 / 10 = 100: the last page a search capped at kMaxResults can fill, and the 100 quoted in
// searchPage's refusal message.
constexpr std::int64_t kMaxPage = kMaxResults / kPageSize;

// Status 400 with the reason as plain text; callers return its void result at once.
void badRequest(httplib::Response& response, const std::string& reason)
{
    response.status = 400;
    response.set_content("bad request: " + reason + "\n", "text/plain; charset=utf-8");
}

/// A whole number from 1 to `high`, or 0.
std::int64_t positiveNumber(const std::string& text, std::int64_t high)
{
    // from_chars must consume the whole text, so "12" gives 12, while "12a", "+5", " 7", "0", a
    // value above `high` or one beyond int64 all give 0.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > high) {
        return 0;
    }
    return value;
}

} // namespace

SiteEndpoints::SiteEndpoints(ConnectionPool& pool, DailyBudget& detailBudget)
    : m_pool(pool), m_detailBudget(detailBudget)
{}

void SiteEndpoints::install(httplib::Server& server)
{
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(site::homePage(), kHtml);
    });
    server.Get("/s.php",
               [this](const auto& request, auto& response) { searchPage(request, response); });
    // At most 18 digits, so the captured id always fits in int64 and detail only ever sees digit
    // strings.
    server.Get(R"(/file/(\d{1,18}))",
               [this](const auto& request, auto& response) { detail(request, response); });
}

void SiteEndpoints::searchPage(const httplib::Request& request, httplib::Response& response) const
{
    // The query is decoded here rather than by httplib, so that broken escapes and
    // bytes that are not UTF-8 are refused instead of passed on.
    const std::size_t question = request.target.find('?');
    // With no '?' the query is empty, and every field then reads as an empty string.
    const auto query = parseForm(question == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(request.target).substr(question + 1),
                                 PlusSign::Blank);
    if (!query) {
        return badRequest(response, "broken query encoding");
    }
    // A missing field reads as empty: no page means page 1, and no w leads to the home redirect.
    const auto field = [&](const char* name) {
        const auto found = query->find(name);
        return found == query->end() ? std::string() : found->second;
    };
    const std::string raw = field("w");
    if (!utf8::isValid(raw)) {
        return badRequest(response, "w is not UTF-8");
    }
    // The page is checked before w is trimmed, so a bad page is refused even when w is blank.
    std::int64_t page = 1;
    if (const std::string pageText = field("page"); !pageText.empty()) {
        page = positiveNumber(pageText, kMaxPage);
        if (page == 0) {
            return badRequest(response, "page must be a number from 1 to 100");
        }
    }
    // Only the search gets the trimmed keywords; the pages below are given the raw text.
    const std::string keywords = utf8::trim(raw);
    if (keywords.empty()) {
        response.set_content(site::homeRedirectPage(m_siteRoot), kHtml);
        return;
    }

    const auto started = std::chrono::steady_clock::now();
    // The connection is held until the function returns, through the rendering of the page as
    // well.
    const auto connection = m_pool.acquire();
    const auto found = Catalogue(*connection).search(keywords, kMaxResults);
    if (found.empty()) {
        response.set_content(site::zeroResultPage(raw), kHtml);
        return;
    }
    site::ResultPageInput input;
    input.siteRoot = m_siteRoot;
    input.keywords = raw;
    input.total = static_cast<std::int64_t>(found.size());
    input.page = static_cast<int>(page);
    // Rounds up: 23 hits give (23 + 9) / 10 = 3 pages, and page 3 starts at index 20 and takes
    // items 20 to 22. A page past pageCount leaves items empty.
    input.pageCount = static_cast<int>((input.total + kPageSize - 1) / kPageSize);
    const auto first = static_cast<std::size_t>((page - 1) * kPageSize);
    for (std::size_t i = first; i < found.size() && i < first + kPageSize; ++i) {
        input.items.push_back(found[i]);
    }
    // The time covers acquiring the connection, the search and the slicing, but not rendering.
    input.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    response.set_content(site::resultPage(input), kHtml);
}

void SiteEndpoints::detail(const httplib::Request& request, httplib::Response& response) const
{
    // Only "0", "00" and the like give 0 here, and then no lookup is made and the answer is 404.
    const std::int64_t id = positiveNumber(request.matches[1].str(), INT64_MAX);
    const auto connection = m_pool.acquire();
    const auto resource = id > 0 ? Catalogue(*connection).find(id) : std::nullopt;
    if (!resource) {
        response.status = 404;
        response.set_content(site::notFoundPage(m_siteRoot), kHtml);
        return;
    }
    // The refusal page is an ordinary page (status 200): the client recognises it by
    // its text, and would take an error status for a failed request.
    if (!m_detailBudget.take(request.remote_addr, DailyBudget::dayOf(std::time(nullptr)))) {
        response.set_content(site::refusalPage(), kHtml);
        return;
    }
    response.set_content(site::detailPage(m_siteRoot, *resource), kHtml);
}

} // namespace zorvane::server
