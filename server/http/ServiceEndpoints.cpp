#include "server/http/ServiceEndpoints.h"

#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/domain/AccountRules.h"
#include "server/domain/Accounts.h"
#include "server/domain/Catalogue.h"
#include "server/domain/LoginLimiter.h"
#include "server/domain/Utf8.h"
#include "server/http/ClientParamDecoding.h"
#include "server/http/FormFields.h"
#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"
#include "server/http/HttpRouter.h"
#include "server/http/Replies.h"
#include "server/http/SearchKeywords.h"
#include "server/pages/ForumPages.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

constexpr const char* kLoginSuccess = R"({"LoginState":1})";
constexpr const char* kLoginFailure = R"({"LoginState":0})";
constexpr std::size_t kSearchLimit = 200;
constexpr std::size_t kRandomCount = 20;
constexpr std::size_t kMaxReportField = 256;

/// The decoded values of two fields sent in the client's parameter encoding; nullopt when
/// the body is broken or a field is missing or not in that encoding.
std::optional<std::array<std::string, 2>> decodeFields(const std::string& body, PlusSign plus,
                                                       const char* first, const char* second)
{
    const auto fields = parseForm(body, plus);
    if (!fields) {
        return std::nullopt;
    }
    std::array<std::string, 2> values;
    const char* names[2] = {first, second};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto value = formField(*fields, names[i]);
        auto decoded = value ? decodeClientParam(*value) : std::nullopt;
        if (!decoded) {
            return std::nullopt;
        }
        values[i] = std::move(*decoded);
    }
    return values;
}

std::string field(const FormFieldMap& fields, std::string_view name)
{
    return std::string(formField(fields, name).value_or(std::string_view()));
}

nlohmann::json resultItem(const Resource& resource)
{
    return {{"DIT_NAME", resource.link.name},
            {"DIT_ED2K", resource.link.toString()},
            {"DIT_SIZE", std::to_string(resource.link.size)}};
}

} // namespace

ServiceEndpoints::ServiceEndpoints(ConnectionPool& pool, LoginLimiter& limiter)
    : m_pool(pool), m_limiter(limiter)
{}

void ServiceEndpoints::install(HttpRouter& router)
{
    router.post("/Login",
                [this](const auto& request, auto& response) { login(request, response); });
    router.post("/PellowinSearch",
                [this](const auto& request, auto& response) { search(request, response); });
    router.post("/Tongji",
                [this](const auto& request, auto& response) { usageReport(request, response); });
    router.get("/", [](const HttpRequest&, HttpResponse& response) {
        response.set_content(forum::homePage(), kHtmlContentType);
    });
    router.get("/register", [](const HttpRequest&, HttpResponse& response) {
        response.set_content(forum::registerPage({}, false, {}), kHtmlContentType);
    });
    router.post("/register", [this](const auto& request, auto& response) {
        registerAccount(request, response);
    });
}

void ServiceEndpoints::login(const HttpRequest& request, HttpResponse& response)
{
    // The client takes any reply but the success text as a refusal, and an error status
    // as a failed connection; so every refusal, bad input included, is the failure text.
    response.set_content(kLoginFailure, "application/json");
    const auto values = decodeFields(request.body, PlusSign::Literal, "UserName", "Password");
    if (!values || (*values)[0].empty()) {
        return;
    }
    const std::string& name = (*values)[0];
    const std::string& password = (*values)[1];
    const auto now = LoginLimiter::Clock::now();
    if (!m_limiter.allowed(name, request.remote_addr, now)) {
        return;
    }
    const auto connection = m_pool.acquire();
    if (Accounts(*connection).verify(name, password)) {
        response.set_content(kLoginSuccess, "application/json");
    } else {
        m_limiter.recordFailure(name, request.remote_addr, now);
    }
}

void ServiceEndpoints::search(const HttpRequest& request, HttpResponse& response)
{
    const auto values = decodeFields(request.body, PlusSign::Blank, "GetType", "Value1");
    if (!values) {
        return badRequest(response, "GetType and Value1 are required in the client's encoding");
    }
    if ((*values)[0] != "1") {
        return badRequest(response, "unknown GetType");
    }
    const std::string words = searchKeywords((*values)[1]);
    const auto connection = m_pool.acquire();
    const Catalogue catalogue(*connection);
    const bool luck = words.empty();
    const auto found =
        luck ? catalogue.random(kRandomCount) : catalogue.search(words, kSearchLimit);

    auto reply = nlohmann::json::array();
    reply.push_back({{"count", found.size()}, {"keywords", words}, {"random", luck}});
    for (const Resource& resource : found) {
        reply.push_back(resultItem(resource));
    }
    response.set_content(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

void ServiceEndpoints::usageReport(const HttpRequest& request, HttpResponse& response)
{
    const auto values = decodeFields(request.body, PlusSign::Literal, "AppName", "TongjiType");
    if (!values) {
        return badRequest(response, "AppName and TongjiType are required in the client's encoding");
    }
    const std::string& app = (*values)[0];
    const std::string& type = (*values)[1];
    if (app.size() > kMaxReportField || type.size() > kMaxReportField) {
        return badRequest(response, "AppName or TongjiType too long");
    }
    const auto connection = m_pool.acquire();
    auto statement = connection->prepare("INSERT INTO usage_report(reported_at, address, "
                                         "app_name, report_type) VALUES (?1, ?2, ?3, ?4)");
    statement.bindAll(static_cast<std::int64_t>(std::time(nullptr)), request.remote_addr, app,
                      type);
    statement.run();
    response.set_content("OK", "text/plain");
}

void ServiceEndpoints::registerAccount(const HttpRequest& request, HttpResponse& response)
{
    const auto fields = parseForm(request.body, PlusSign::Blank);
    if (!fields) {
        response.status = 400;
        response.set_content(forum::registerPage("表单数据有误，请重新填写。", true, {}),
                             kHtmlContentType);
        return;
    }
    const std::string name = utf8::trim(field(*fields, "name"));
    const std::string error =
        checkNewAccount(name, field(*fields, "password"), field(*fields, "confirm"));
    const std::string shownName = utf8::isValid(name) ? name : std::string();
    if (!error.empty()) {
        response.status = 400;
        response.set_content(forum::registerPage(error, true, shownName), kHtmlContentType);
        return;
    }
    const auto connection = m_pool.acquire();
    if (Accounts(*connection).add(name, field(*fields, "password")) ==
        Accounts::AddOutcome::NameTaken) {
        response.status = 409;
        response.set_content(forum::registerPage("这个用户名已经有人用了，请换一个。", true, name),
                             kHtmlContentType);
        return;
    }
    response.set_content(
        forum::registerPage("注册成功！现在可以用“" + name + "”登录 Zorvane 客户端了。", false, {}),
        kHtmlContentType);
}

} // namespace zorvane::server
