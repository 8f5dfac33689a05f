// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding of the values the client sends to the services, the inverse of EncodeParam
// (ParamEncoding.h) on the receiving side: head and tail swapped back, the base64 decoded
// and the GBK text turned into UTF-8. Plain std::string in and out, for the server.

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::protocol {

/// The UTF-8 text of an encoded value; nullopt when the value is not the client's
/// encoding (not ASCII, or not base64 after the swap) or its bytes are not GBK text.
std::optional<std::string> decodeClientParam(std::string_view encoded);

} // namespace zorvane::protocol
