// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers for the generated pages.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::server::html {

/// & < > " ' replaced by character references; for text that comes from a request.
std::string escape(std::string_view text);

/// Bytes in the form the site prints after "文件大小：": "1.25 GB", "3.00 MB",
/// "512.00 KB" or "100 Bytes" (two decimals, a point, one blank before the unit).
std::string sizeText(std::int64_t bytes);

/// Query-string encoding of UTF-8 text: letters, digits and -._~ stay, a blank becomes
/// "+", every other byte "%XX".
std::string queryEncode(std::string_view text);

} // namespace zorvane::server::html
