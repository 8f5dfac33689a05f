// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The forum's own pages on the service port: the home page and the registration form.

#include <string>
#include <string_view>

namespace zorvane::server::forum {

std::string homePage();

/// The registration form; `message` (may be empty) is shown above it, as an error when
/// `isError`; `name` refills the name field.
std::string registerPage(std::string_view message, bool isError, std::string_view name);

/// The answer to every refused registration, whatever the reason (a taken name
/// included): "注册失败" with the rules, and the form with `name` refilled.
std::string registrationFailedPage(std::string_view name);

/// The answer when the address has registered too often (sent with status 429); the
/// form is left out.
std::string registrationPausedPage();

} // namespace zorvane::server::forum
