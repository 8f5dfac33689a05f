// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the client and the maker's services agree on: the path of each service on the
// service host, the fields of its form POST, the login service's two replies and the keys
// of the search service's JSON reply. Each request is a form POST whose fields are
// "name=" plus the value in the parameter encoding (ParamEncoding.h), joined by "&" in
// the order listed here.
//
// UTF-8 text, usable as it is by the server and through QtText.h by the client.

#include <string_view>

namespace zorvane::protocol {

// --- Login service: UserName, Password ---

inline constexpr std::string_view kLoginPath = "/Login";
inline constexpr std::string_view kLoginNameField = "UserName";
inline constexpr std::string_view kLoginPasswordField = "Password";
/// The one reply that means the name and password are right (the client compares it
/// with the ASCII letters folded); any other reply is a refusal.
inline constexpr std::string_view kLoginSuccessReply = R"({"LoginState":1})";
/// The reply the server gives to every refusal, bad input included.
inline constexpr std::string_view kLoginFailureReply = R"({"LoginState":0})";

// --- Search service: GetType, Value1 ---

inline constexpr std::string_view kSearchServicePath = "/PellowinSearch";
inline constexpr std::string_view kSearchTypeField = "GetType";
inline constexpr std::string_view kSearchWordsField = "Value1";
/// The one search type: by the keywords of Value1, or at random when they are empty.
inline constexpr std::string_view kKeywordSearchType = "1";
/// The reply is a JSON array: element 0 is the service's own (the client never shows
/// it), each later element one resource, an object with these three members (the size
/// in bytes, as text or as a number).
inline constexpr std::string_view kItemNameKey = "DIT_NAME";
inline constexpr std::string_view kItemEd2kKey = "DIT_ED2K";
inline constexpr std::string_view kItemSizeKey = "DIT_SIZE";

// --- Statistics service: AppName, TongjiType; its reply is ignored ---

inline constexpr std::string_view kUsageReportPath = "/Tongji";
inline constexpr std::string_view kReportAppField = "AppName";
inline constexpr std::string_view kReportTypeField = "TongjiType";

} // namespace zorvane::protocol
