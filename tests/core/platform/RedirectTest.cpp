// SPDX-License-Identifier: GPL-3.0-or-later
// Redirect answers: a POST (the login, the usage report, the search service's form post)
// never follows one, so its body never reaches another address; a GET follows at most
// five, to http and https only.

#include <atomic>
#include <string>

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/platform/FormPost.h"
#include "core/platform/HttpClient.h"
#include "core/platform/HttpError.h"
#include "support/ScriptedServer.h"

namespace {

using zorvane::platform::FormPost;
using zorvane::platform::HttpClient;
using zorvane::platform::HttpError;
using zorvane::testkit::ScriptedServer;

// setURL and FormPost::post take QByteArray, while ScriptedServer builds std::string URLs.
QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

/// The origin answers every path below /to/<status> with a redirect of that status to
/// the other server, which counts what reaches it; /hop/<n> redirects n times on the
/// origin before it answers.
class Redirects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_elsewhere starts first because the origin's redirect handler needs its URL. m_landed
        // counts every request, GET or POST, that reached the redirect target.
        const auto landed = [this](const httplib::Request&, httplib::Response& response) {
            ++m_landed;
            response.set_content("landed", "text/plain");
        };
        m_elsewhere.Get("/steal", landed);
        m_elsewhere.Post("/steal", landed);
        m_elsewhere.start();

        const auto redirect = [this](const httplib::Request& request, httplib::Response& response) {
            // The status comes from the path: /to/307 answers 307, with its location set to the
            // other server's /steal.
            response.set_redirect(m_elsewhere.url("/steal"), std::stoi(request.matches[1]));
            response.set_content("moved", "text/plain");
        };
        m_origin.Get(R"(/to/(\d+))", redirect);
        m_origin.Post(R"(/to/(\d+))", redirect);
        m_origin.Get(R"(/hop/(\d+))",
                     [](const httplib::Request& request, httplib::Response& response) {
                         // The chain counts down on the origin: /hop/2 redirects to /hop/1, then
                         // to /hop/0, which answers "arrived". So /hop/n takes exactly n
                         // redirects.
                         const int left = std::stoi(request.matches[1]);
                         if (left == 0) {
                             response.set_content("arrived", "text/plain");
                         } else {
                             response.set_redirect("/hop/" + std::to_string(left - 1));
                         }
                     });
        // These two routes redirect to ftp and file addresses, which a GET must refuse to follow.
        m_origin.Get("/ftp", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("ftp://127.0.0.1/x");
        });
        m_origin.Get("/file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        m_origin.start();
    }

    // For example, to(302) is the origin's full URL for /to/302.
    std::string to(int status) const { return m_origin.url("/to/" + std::to_string(status)); }

    ScriptedServer m_elsewhere;
    ScriptedServer m_origin;
    std::atomic<int> m_landed{0};
};

class PostRedirect : public Redirects, public ::testing::WithParamInterface<int>
{};

TEST_P(PostRedirect, HttpClientPostFailsAndSendsNothingOn)
{
    HttpClient client;
    client.setURL(bytes(to(GetParam())));
    client.setSendStream("UserName=u&Password=secret");
    try {
        client.Post();
        ADD_FAILURE() << "a redirect answer came back as a success";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status(), GetParam());
        EXPECT_NE(std::string(error.what()).find("redirect"), std::string::npos) << error.what();
    }
    EXPECT_EQ(client.StatusCode(), GetParam());
    EXPECT_EQ(m_landed, 0) << "the form went to " << m_elsewhere.url("/steal");
}

TEST_P(PostRedirect, FormPostFailsAndSendsNothingOn)
{
    const FormPost form;
    EXPECT_THROW(form.post(bytes(to(GetParam())), {QStringLiteral("Value1=secret")}), HttpError);
    EXPECT_EQ(m_landed, 0) << "the form went to " << m_elsewhere.url("/steal");
}

// These are the five redirect statuses that both post tests run against.
INSTANTIATE_TEST_SUITE_P(Statuses, PostRedirect, ::testing::Values(301, 302, 303, 307, 308));

class GetRedirect : public Redirects, public ::testing::WithParamInterface<int>
{};

TEST_P(GetRedirect, IsFollowed)
{
    HttpClient client;
    client.setURL(bytes(to(GetParam())));
    EXPECT_EQ(client.Get(), "landed");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(m_landed, 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, GetRedirect, ::testing::Values(301, 302, 303, 307, 308));

TEST_F(Redirects, GetFollowsFiveButNotSix)
{
    HttpClient client;
    client.setURL(bytes(m_origin.url("/hop/5")));
    EXPECT_EQ(client.Get(), "arrived");
    client.setURL(bytes(m_origin.url("/hop/6")));
    EXPECT_THROW(client.Get(), HttpError);
}

TEST_F(Redirects, GetFollowsOnlyToWebAddresses)
{
    HttpClient client;
    for (const char* path : {"/ftp", "/file"}) {
        client.setURL(bytes(m_origin.url(path)));
        EXPECT_THROW(client.Get(), HttpError) << path;
    }
}

} // namespace
