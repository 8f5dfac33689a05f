// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/pages/ForumPages.h"

#include "server/domain/AccountRules.h"
#include "server/pages/HtmlText.h"
#include "server/pages/PageFrame.h"

namespace zorvane::server::forum {

namespace {

// The style defines the .error and .ok classes that registerForm puts on its message paragraph.
constexpr PageFrameOptions kForumFrame{
    "zh-CN", "\n<style>body{font-family:sans-serif;max-width:40em;margin:2em auto}"
             "label{display:block;margin:.6em 0}.error{color:#b00}.ok{color:#070}</style>"};

std::string forumPage(std::string_view title, std::string_view body)
{
    return page(title, body, kForumFrame);
}

/// The registration form below `message` (may be empty; an error when `isError`) and
/// `extraHtml`, with `name` refilled.
std::string registerForm(std::string_view message, bool isError, std::string_view extraHtml,
                         std::string_view name)
{
    std::string body = "<h1>注册新账号</h1>\n";
    if (!message.empty()) {
        // The message is escaped; its class picks the colour from kForumFrame's style.
        body += std::string("<p class=\"") + (isError ? "error" : "ok") + "\">" +
                html::escape(message) + "</p>\n";
    }
    // extraHtml goes in as markup, unescaped. registrationFailedPage passes a list whose items it
    // has already escaped.
    body += extraHtml;
    // The refilled name is escaped because it sits inside the value attribute's quotes. The
    // field's maxlength of 32 matches the label.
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

} // namespace

std::string homePage()
{
    return forumPage("Zorvane 论坛", "<h1>Zorvane 论坛</h1>\n"
                                     "<p>欢迎！用论坛账号登录 Zorvane 客户端即可搜索资源。</p>\n"
                                     "<p><a href=\"/register\">注册新账号</a></p>\n");
}

std::string registerPage(std::string_view message, bool isError, std::string_view name)
{
    return registerForm(message, isError, {}, name);
}

std::string registrationFailedPage(std::string_view name)
{
    std::string rules = "<ul class=\"rules\">\n";
    // Each rule from kAccountRules is escaped into one list item.
    for (const std::string_view rule : kAccountRules) {
        rules += "<li>" + html::escape(rule) + "</li>\n";
    }
    rules += "</ul>\n";
    // isError is always true here, so the message gets the error class.
    return registerForm("注册失败。请对照下面的规则检查后重试：", true, rules, name);
}

std::string registrationPausedPage()
{
    // Unlike registerPage, this page has no form.
    return forumPage("注册 - Zorvane 论坛",
                     "<h1>注册新账号</h1>\n"
                     "<p class=\"error\">从你的网络地址注册的次数太多了，请一小时后再试。</p>\n"
                     "<p><a href=\"/\">返回首页</a></p>\n");
}

} // namespace zorvane::server::forum
