// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PgArrays.h"

namespace zorvane::server {

std::string postgresArray(const std::vector<std::string>& items)
{
    std::string literal = "{";
    for (const auto& item : items) {
        // The literal is longer than its opening brace only once an item is in, so every item but
        // the first gets a leading comma.
        literal += literal.size() > 1 ? ",\"" : "\"";
        for (const char c : item) {
            // Escaping quotes and backslashes keeps each item one quoted element, with any commas
            // or braces inside it left as text.
            if (c == '"' || c == '\\') {
                literal += '\\';
            }
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

std::string postgresArray(const std::vector<std::int64_t>& items)
{
    std::string literal = "{";
    for (const auto item : items) {
        // Numbers go unquoted, so {1,2,3}; an empty vector gives {}.
        literal += (literal.size() > 1 ? "," : "") + std::to_string(item);
    }
    return literal + "}";
}

} // namespace zorvane::server
