// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An ed2k file link, ed2k://|file|NAME|SIZE|HASH|/, as the catalogue accepts it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

struct Ed2kLink
{
    std::string name; ///< as written in the link, UTF-8
    std::int64_t size = 0;
    std::string hash; ///< 32 hexadecimal digits, upper case

    /// ed2k://|file|name|size|hash|/
    std::string toString() const;
};

/// Outcome of reading one link: the link, or why it was refused.
struct Ed2kParseResult
{
    std::optional<Ed2kLink> link;
    std::string error;
};

/// Reads one link; "ed2k://|file|" may come in any mix of case, as the client takes it.
/// Extra fields after the hash (such as "h=..." or "p=...") are accepted and dropped. The
/// name's %XX escapes are decoded; the name must then be valid UTF-8 without control
/// characters (C0, DEL, C1, or bidirectional controls, which make "gpj.exe" show as
/// "exe.jpg") and without the characters < > " | (pages print names as they are).
Ed2kParseResult parseEd2kLink(std::string_view text);

/// The name check of parseEd2kLink: empty when acceptable, else the reason.
std::string checkResourceName(std::string_view name);

} // namespace zorvane::server
