#pragma once

// The forum's own pages on the service port: the home page and the registration form.

#include <string>
#include <string_view>

namespace zorvane::server::forum {

std::string homePage();

/// The registration form; `message` (may be empty) is shown above it, as an error when
/// `isError`; `name` refills the name field.
std::string registerPage(std::string_view message, bool isError, std::string_view name);

} // namespace zorvane::server::forum
