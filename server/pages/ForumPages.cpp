#include "server/pages/ForumPages.h"

#include "server/pages/HtmlText.h"
#include "server/pages/PageFrame.h"

namespace zorvane::server::forum {

namespace {

constexpr PageFrameOptions kForumFrame{
    "zh-CN", "\n<style>body{font-family:sans-serif;max-width:40em;margin:2em auto}"
             "label{display:block;margin:.6em 0}.error{color:#b00}.ok{color:#070}</style>"};

std::string forumPage(std::string_view title, std::string_view body)
{
    return page(title, body, kForumFrame);
}

} // namespace

std::string homePage()
{
    return forumPage("Zorvane 论坛", "<h1>Zorvane 论坛</h1>\n"
                                     "<p>欢迎！用论坛账号登录 Zorvane 客户端即可搜索资源。</p>\n"
                                     "<p><a href=\"/register\">注册新账号</a></p>\n");
}

std::string registerPage(std::string_view message, bool isError, std::string_view name)
{
    std::string body = "<h1>注册新账号</h1>\n";
    if (!message.empty()) {
        body += std::string("<p class=\"") + (isError ? "error" : "ok") + "\">" +
                html::escape(message) + "</p>\n";
    }
    body += "<form action=\"/register\" method=\"post\">\n"
            "<label>用户名（2 到 32 个字符）：<input type=\"text\" name=\"name\" value=\"" +
            html::escape(name) +
            "\" maxlength=\"32\" required></label>\n"
            "<label>密码（至少 8 个字符）：<input type=\"password\" name=\"password\" "
            "required></label>\n"
            "<label>确认密码：<input type=\"password\" name=\"confirm\" required></label>\n"
            "<input type=\"submit\" value=\"注册\">\n</form>\n"
            "<p><a href=\"/\">返回首页</a></p>\n";
    return forumPage("注册 - Zorvane 论坛", body);
}

} // namespace zorvane::server::forum
