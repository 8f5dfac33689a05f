// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules for a new account, shared by the registration page and the adduser command.
// The client sends names and passwords as GBK text with blanks trimmed, so an account
// must be expressible that way to be usable.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane::server {

/// The longest account name, in characters.
inline constexpr std::size_t kMaxNameLength = 32;

/// The rules as the registration page states them, one sentence each.
inline constexpr std::string_view kAccountRules[] = {
    "用户名须为 2 到 32 个字符，首尾不能有空格，不能含有控制字符或 < > \" ' &，"
    "只能使用客户端能够发送的字符（中文、英文字母、数字和常用符号）。",
    "用户名不能与已有的账号相同（不区分英文字母大小写）。",
    "密码须为 8 到 128 个字符，首尾不能有空格，只能使用客户端能够发送的字符。",
    "两次输入的密码必须一致。",
};

/// Empty when the account may be created, else the reason in Chinese for the user.
std::string checkNewAccount(std::string_view name, std::string_view password,
                            std::string_view confirmation);

/// The password rules alone (a new password for an existing account): empty when
/// `password` may be used, else the reason in Chinese.
std::string checkNewPassword(std::string_view password, std::string_view confirmation);

} // namespace zorvane::server
