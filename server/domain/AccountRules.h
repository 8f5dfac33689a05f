#pragma once

// The rules for a new account, shared by the registration page and the adduser command.
// The client sends names and passwords as GBK text with blanks trimmed, so an account
// must be expressible that way to be usable.

#include <string>
#include <string_view>

namespace zorvane::server {

/// Empty when the account may be created, else the reason in Chinese for the user.
std::string checkNewAccount(std::string_view name, std::string_view password,
                            std::string_view confirmation);

} // namespace zorvane::server
