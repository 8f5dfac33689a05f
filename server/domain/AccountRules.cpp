// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/AccountRules.h"

#include <QString>

#include "protocol/CodePage.h"
#include "server/domain/Utf8.h"

namespace zorvane::server {

namespace {

// Lengths are in characters as utf8::length counts them. kMaxName follows kMaxNameLength, while
// the messages spell out 2, 32, 8 and 128 as literal text.
constexpr std::size_t kMinName = 2;
constexpr std::size_t kMaxName = kMaxNameLength;
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 128;

/// True when the text survives the trip to code page 936 and back unchanged.
bool fitsClientCodePage(std::string_view text)
{
    // The text is decoded from UTF-8 and sent through toAnsi and fromAnsi. Any character the code
    // page cannot hold comes back different, so the comparison fails.
    const QString original = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return zorvane::protocol::fromAnsi(zorvane::protocol::toAnsi(original)) == original;
}

} // namespace

std::string checkNewAccount(std::string_view name, std::string_view password,
                            std::string_view confirmation)
{
    // Both strings are checked as UTF-8 first, before any rule counts or trims characters.
    if (!utf8::isValid(name) || !utf8::isValid(password)) {
        return "用户名或密码含有无效字符。";
    }
    if (name != utf8::trim(name)) {
        return "用户名首尾不能有空格。";
    }
    const std::size_t nameLength = utf8::length(name);
    if (nameLength < kMinName || nameLength > kMaxName) {
        return "用户名须为 2 到 32 个字符。";
    }
    // Unlike the password, the name is also refused for < > " ' &.
    if (utf8::hasControl(name) || name.find_first_of("<>\"'&") != std::string_view::npos) {
        return "用户名不能含有控制字符或 < > \" ' & 。";
    }
    if (!fitsClientCodePage(name)) {
        return "用户名含有客户端无法发送的字符。";
    }
    // Once the name rules pass, the password goes through the same checks that changing a password
    // uses, with the same messages.
    return checkNewPassword(password, confirmation);
}

std::string checkNewPassword(std::string_view password, std::string_view confirmation)
{
    if (!utf8::isValid(password)) {
        return "密码含有无效字符。";
    }
    const std::size_t passwordLength = utf8::length(password);
    // The checks run in order and the first that fails gives the message; a 5-character password
    // with a leading space reports its length.
    if (passwordLength < kMinPassword) {
        return "密码至少需要 8 个字符。";
    }
    if (passwordLength > kMaxPassword) {
        return "密码不能超过 128 个字符。";
    }
    if (password != utf8::trim(password)) {
        return "密码首尾不能有空格。";
    }
    if (utf8::hasControl(password) || !fitsClientCodePage(password)) {
        return "密码含有客户端无法发送的字符。";
    }
    if (password != confirmation) {
        return "两次输入的密码不一致。";
    }
    // An empty string means the account or password is accepted.
    return {};
}

} // namespace zorvane::server
