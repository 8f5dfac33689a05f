// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/ServiceEndpoints.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/ClientParamDecoding.h"
#include "protocol/Services.h"
#include "server/domain/Catalogue.h"
#include "server/domain/DailyActivity.h"
#include "server/domain/DailyBudget.h"
#include "server/domain/LoginCheck.h"
#include "server/domain/Registration.h"
#include "server/domain/UsageStatistics.h"
#include "server/domain/Utf8.h"
#include "server/http/FormFields.h"
#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"
#include "server/http/HttpRouter.h"
#include "server/http/Replies.h"
#include "server/http/SearchKeywords.h"
#include "server/http/WorkPool.h"
#include "server/pages/ForumPages.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

// Most results one keyword search asks the daily budget for; answerSearch passes it to takeUpTo
// and then to the catalogue as the search limit.
constexpr std::size_t kSearchLimit = 200;
/// Units every keyword search spends, found or not: one that matches nothing still costs
/// the server its work. One cut short at its bounds, the costliest kind, spends all it
/// asked for.
constexpr std::int64_t kMinimumSearchCost = 10;
// How many random resources a search with no keywords asks for; unlike a keyword search, it pays
// nothing for what it does not find.
constexpr std::size_t kRandomCount = 20;
// Longest decoded application or type a usage report may carry, counted in bytes; longer ones get
// 400 and are not recorded.
constexpr std::size_t kMaxReportField = 256;

/// The decoded values of two fields sent in the client's parameter encoding; nullopt when
/// the body is broken or a field is missing or not in that encoding.
std::optional<std::array<std::string, 2>> decodeFields(const std::string& body, PlusSign plus,
                                                       std::string_view first,
                                                       std::string_view second)
{
    // A body that cannot be parsed as a form at all fails before any field is looked at.
    const auto fields = parseForm(body, plus);
    if (!fields) {
        return std::nullopt;
    }
    std::array<std::string, 2> values;
    const std::string_view names[2] = {first, second};
    // The fields are decoded in order, and the first one that fails ends the whole call, so
    // callers get both values or neither.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto value = formField(*fields, names[i]);
        // A missing field and one that is present but not in the client's encoding are treated
        // alike.
        auto decoded = value ? protocol::decodeClientParam(*value) : std::nullopt;
        if (!decoded) {
            return std::nullopt;
        }
        values[i] = std::move(*decoded);
    }
    return values;
}

/// The refusal of a request that lacks one of its two fields in the client's encoding.
std::string bothRequired(std::string_view first, std::string_view second)
{
    return std::string(first) + " and " + std::string(second) +
           " are required in the client's encoding";
}

// A missing field reads as an empty string, so callers cannot tell it from one sent empty.
std::string field(const FormFieldMap& fields, std::string_view name)
{
    return std::string(formField(fields, name).value_or(std::string_view()));
}

// The size goes out as a decimal string, not a JSON number.
nlohmann::json resultItem(const Resource& resource)
{
    return {{protocol::kItemNameKey, resource.link.name},
            {protocol::kItemEd2kKey, resource.link.toString()},
            {protocol::kItemSizeKey, std::to_string(resource.link.size)}};
}

} // namespace

// The rules are held by value, but their members are references, so the objects they name must
// still outlive these endpoints.
ServiceEndpoints::ServiceEndpoints(ConnectionPool& pool, ServiceRules rules)
    : m_pool(pool), m_rules(rules)
{}

// Each service route captures this, so the endpoints must stay alive while the router can call
// them; the two GET pages use no state.
void ServiceEndpoints::install(HttpRouter& router)
{
    router.post(std::string(protocol::kLoginPath),
                [this](const auto& request, auto& response) { login(request, response); });
    router.post(std::string(protocol::kSearchServicePath),
                [this](const auto& request, auto& response) { search(request, response); });
    router.post(std::string(protocol::kUsageReportPath),
                [this](const auto& request, auto& response) { usageReport(request, response); });
    router.get("/", [](const HttpRequest&, HttpResponse& response) {
        response.setContent(forum::homePage(), kHtmlContentType);
    });
    router.get("/register", [](const HttpRequest&, HttpResponse& response) {
        response.setContent(forum::registerPage({}, false, {}), kHtmlContentType);
    });
    router.post("/register", [this](const auto& request, auto& response) {
        registerAccount(request, response);
    });
}

void ServiceEndpoints::login(const HttpRequest& request, HttpResponse& response)
{
    // The client takes any reply but the success text as a refusal, and an error status
    // as a failed connection; so every refusal, bad input included, is the failure text.
    response.setContent(std::string(protocol::kLoginFailureReply), "application/json");
    auto values = decodeFields(request.body, PlusSign::Literal, protocol::kLoginNameField,
                               protocol::kLoginPasswordField);
    // Bad input stops here, before any password work is queued, leaving the failure text already
    // set.
    if (!values) {
        return;
    }
    // The check takes 64 MiB and some 50 ms: it runs on the password threads.
    response.defer(m_rules.passwordWork, [this, name = std::move((*values)[0]),
                                          password = std::move((*values)[1]),
                                          address = request.remoteAddress](HttpResponse& reply) {
        // Only a successful check writes the success text; a wrong password, an unknown user or a
        // refusal by the check writes nothing here.
        if (m_rules.login.logIn(name, password, address, std::time(nullptr))) {
            reply.setContent(std::string(protocol::kLoginSuccessReply), "application/json");
        }
    });
}

void ServiceEndpoints::search(const HttpRequest& request, HttpResponse& response)
{
    // Both fields must decode; a missing or undecodable one gives 400 naming the two fields.
    const auto values = decodeFields(request.body, PlusSign::Blank, protocol::kSearchTypeField,
                                     protocol::kSearchWordsField);
    if (!values) {
        return badRequest(response,
                          bothRequired(protocol::kSearchTypeField, protocol::kSearchWordsField));
    }
    // Only the keyword search type is served; any other value gets 400.
    if ((*values)[0] != protocol::kKeywordSearchType) {
        return badRequest(response, "unknown " + std::string(protocol::kSearchTypeField));
    }
    // The search runs on the search threads, where one address's flood waits its turns.
    response.defer(m_rules.searchWork,
                   [this, words = searchKeywords((*values)[1]), address = request.remoteAddress](
                       HttpResponse& reply) { answerSearch(words, address, reply); });
}

void ServiceEndpoints::answerSearch(const std::string& words, const std::string& address,
                                    HttpResponse& response)
{
    // Empty keywords ask for random resources instead of a keyword search.
    const bool luck = words.empty();
    // The results count against the address's daily budget: the search asks for no more
    // than is left, and what it did not find goes back, down to the minimum cost.
    const std::int64_t day = DailyBudget::dayOf(std::time(nullptr));
    // takeUpTo may grant less than asked, or nothing, when little of the day's budget is left.
    const std::int64_t granted = m_rules.searchBudget.takeUpTo(
        address, day, static_cast<std::int64_t>(luck ? kRandomCount : kSearchLimit));
    auto reply = nlohmann::json::array();
    // A used-up budget still answers in the usual array form, with one header object carrying
    // count 0 and the error, but with status 429.
    if (granted <= 0) {
        reply.push_back({{"count", 0},
                         {"keywords", words},
                         {"random", luck},
                         {"error", "the daily number of results for this address is used up"}});
        response.status = 429;
        // The replace handler puts a replacement character in place of invalid UTF-8 instead of
        // letting dump throw.
        response.setContent(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                            "application/json; charset=utf-8");
        return;
    }
    // The connection handle exists only inside this lambda, for the length of the search.
    const SearchOutcome outcome = [&] {
        const auto connection = m_pool.acquire();
        const Catalogue catalogue(*connection);
        const auto limit = static_cast<std::size_t>(granted);
        return luck ? SearchOutcome{catalogue.random(limit), false}
                    : catalogue.searchWithin(words, limit, m_rules.searchBounds);
    }();
    const std::vector<Resource>& found = outcome.resources;
    const auto resultCount = static_cast<std::int64_t>(found.size());
    // Example: a keyword search granted 200 that finds 3 spends max(3, 10) = 10 and gives back
    // 190; granted 4 and finding nothing, it spends min(4, 10) = 4; a random search granted 20
    // that finds 5 spends 5; a search cut short spends its whole 200.
    const std::int64_t spent =
        outcome.cutShort ? granted
                         : std::min(granted, std::max(resultCount, luck ? 0 : kMinimumSearchCost));
    m_rules.searchBudget.giveBack(address, day, granted - spent);

    // Only searches that get results counted are recorded; the budget refusal above returned
    // before this line.
    m_rules.activity.count(DailyActivity::Kind::ServiceSearch, std::time(nullptr));
    // "partial": the search stopped at its bounds, and more results may exist.
    reply.push_back({{"count", found.size()},
                     {"keywords", words},
                     {"random", luck},
                     {"partial", outcome.cutShort}});
    for (const Resource& resource : found) {
        reply.push_back(resultItem(resource));
    }
    response.setContent(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json; charset=utf-8");
}

void ServiceEndpoints::usageReport(const HttpRequest& request, HttpResponse& response)
{
    // Application and type are decoded like the login fields; either missing gives 400.
    const auto values = decodeFields(request.body, PlusSign::Literal, protocol::kReportAppField,
                                     protocol::kReportTypeField);
    if (!values) {
        return badRequest(response,
                          bothRequired(protocol::kReportAppField, protocol::kReportTypeField));
    }
    const std::string& app = (*values)[0];
    const std::string& type = (*values)[1];
    // Either field over the limit refuses the whole report.
    if (app.size() > kMaxReportField || type.size() > kMaxReportField) {
        return badRequest(response, std::string(protocol::kReportAppField) + " or " +
                                        std::string(protocol::kReportTypeField) + " too long");
    }
    // A NUL byte is refused even though the decoded string can hold it.
    if (app.find('\0') != std::string::npos || type.find('\0') != std::string::npos) {
        return badRequest(response, std::string(protocol::kReportAppField) + " or " +
                                        std::string(protocol::kReportTypeField) +
                                        " holds a NUL character");
    }
    // Reports over the address's limit are answered alike but not counted.
    m_rules.usage.record(app, type, request.remoteAddress, std::time(nullptr));
    // The same reply is sent whether record counted the report or not.
    response.setContent("OK", "text/plain");
}

void ServiceEndpoints::registerAccount(const HttpRequest& request, HttpResponse& response)
{
    // The time is read once, so the open check and the later submit on the password threads judge
    // by the same moment.
    const std::int64_t now = std::time(nullptr);
    // The address's registration limit is checked before the body is parsed, so a paused address
    // costs no parsing or hashing.
    if (!m_rules.registration.open(request.remoteAddress, now)) {
        response.status = 429;
        response.setContent(forum::registrationPausedPage(), kHtmlContentType);
        return;
    }
    const auto fields = parseForm(request.body, PlusSign::Blank);
    // A body that is not a valid form gets the register page again with an error message and
    // status 400.
    if (!fields) {
        response.status = 400;
        response.setContent(forum::registerPage("表单数据有误，请重新填写。", true, {}),
                            kHtmlContentType);
        return;
    }
    // Hashing the password takes 64 MiB and some 50 ms: it runs on the password threads.
    response.defer(m_rules.passwordWork,
                   [this, name = utf8::trim(field(*fields, "name")),
                    password = field(*fields, "password"), confirm = field(*fields, "confirm"),
                    address = request.remoteAddress, now](HttpResponse& reply) {
                       // The name was trimmed before deferral; password and confirmation are
                       // passed exactly as sent.
                       switch (m_rules.registration.submit(name, password, confirm, address, now)) {
                       case Registration::Outcome::Created:
                           // On success the page names the account that was created, so the user
                           // knows what to log in with.
                           reply.setContent(forum::registerPage("注册成功！现在可以用“" + name +
                                                                    "”登录 Zorvane 客户端了。",
                                                                false, {}),
                                            kHtmlContentType);
                           return;
                       case Registration::Outcome::Refused:
                           reply.status = 400;
                           // The name is shown back only when it is valid UTF-8; otherwise the
                           // page gets an empty name.
                           reply.setContent(forum::registrationFailedPage(
                                                utf8::isValid(name) ? name : std::string()),
                                            kHtmlContentType);
                           return;
                       // TooMany shares the page and 429 status of the refusal given before
                       // parsing, though this limit is found only when the account is submitted.
                       case Registration::Outcome::TooMany:
                           reply.status = 429;
                           reply.setContent(forum::registrationPausedPage(), kHtmlContentType);
                           return;
                       }
                   });
}

} // namespace zorvane::server
