#pragma once

// Decoding of the values the client sends to the services: the parameter encoding
// undone (head and tail swapped back, base64) and the GBK text turned into UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

/// The UTF-8 text of an encoded value; nullopt when the value is not the client's
/// encoding (not base64 after the swap) or its bytes are not GBK text.
std::optional<std::string> decodeClientParam(std::string_view encoded);

} // namespace zorvane::server
