// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding of form bodies and query texts (application/x-www-form-urlencoded).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

/// What a "+" stands for: a blank in form encoding, itself in bodies whose values go
/// out unescaped (the login and statistics requests carry raw base64).
enum class PlusSign
{
    Blank,
    Literal,
};

/// "%XX" escapes decoded; nullopt when an escape is cut short or not hexadecimal.
std::optional<std::string> percentDecode(std::string_view text, PlusSign plus);

/// Decoded fields by name.
using FormFieldMap = std::map<std::string, std::string, std::less<>>;

/// The fields of a body: "name=value" pairs joined by "&", each side percent-decoded.
/// A repeated name keeps its first value; nullopt when any escape is broken.
std::optional<FormFieldMap> parseForm(std::string_view body, PlusSign plus);

/// The value of the field `name`; nullopt when the form has no such field.
std::optional<std::string_view> formField(const FormFieldMap& fields, std::string_view name);

} // namespace zorvane::server
