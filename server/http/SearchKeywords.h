// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keywords of a search as the catalogue takes them: control characters (C0, DEL and
// C1, NUL included) are blanks, since keywords are matched as blank-separated words and
// no name holds a control character; then the blanks at either end go.

#include <string>
#include <string_view>

namespace zorvane::server {

/// `text` is UTF-8; a byte sequence that is not stays as it is, but for its C0 bytes.
std::string searchKeywords(std::string_view text);

} // namespace zorvane::server
