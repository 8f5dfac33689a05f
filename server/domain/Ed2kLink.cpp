// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Ed2kLink.h"

#include <algorithm>
#include <vector>

#include "server/domain/Numbers.h"
#include "server/domain/Utf8.h"

namespace zorvane::server {

namespace {

// hasFilePrefix compares the link's lower-cased first bytes against this, so the prefix must stay
// in lower case; toString writes it exactly as it stands.
constexpr std::string_view kPrefix = "ed2k://|file|";
// The limit counts the bytes of the decoded name, not its characters.
constexpr std::size_t kMaxNameBytes = 1024;

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only meaningful after isHex: OR-ing 0x20 folds 'A'-'F' onto 'a'-'f', so 'C' and 'c' both give
// 12.
int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

/// The name with its %XX escapes decoded (a % not followed by two hexadecimal digits
/// stays as it is), so that its words can be found as they read.
std::string decodeEscapes(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie inside the name: in "a%4" the % stays because i + 2 equals the
        // size, while "%41" becomes 'A'.
        if (name[i] == '%' && i + 2 < name.size() && isHex(name[i + 1]) && isHex(name[i + 2])) {
            out += static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            // Skips the two digits; the loop's own increment passes the last one.
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

/// True when `text` starts with ed2k://|file| in any mix of case, as the client takes it.
bool hasFilePrefix(std::string_view text)
{
    return text.size() >= kPrefix.size() &&
           utf8::asciiLower(text.substr(0, kPrefix.size())) == kPrefix;
}

std::vector<std::string_view> splitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        // Each bar ends one field, so "a||b" gives "a", "", "b", and a trailing bar gives an empty
        // last field.
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

} // namespace

std::string Ed2kLink::toString() const
{
    return std::string(kPrefix) + name + "|" + std::to_string(size) + "|" + hash + "|/";
}

std::string checkResourceName(std::string_view name)
{
    if (name.empty()) {
        return "empty name";
    }
    if (name.size() > kMaxNameBytes) {
        return "name longer than 1024 bytes";
    }
    if (!utf8::isValid(name)) {
        return "name is not valid UTF-8";
    }
    if (utf8::hasControl(name)) {
        return "name contains a control character";
    }
    if (utf8::hasC1OrBidiControl(name)) {
        return "name contains a C1 or bidirectional control character";
    }
    if (name.find_first_of("<>\"|") != std::string_view::npos) {
        return "name contains one of < > \" |";
    }
    if (utf8::trim(name).empty()) {
        return "name is blank";
    }
    return {};
}

Ed2kParseResult parseEd2kLink(std::string_view text)
{
    if (!hasFilePrefix(text)) {
        return {std::nullopt, "not an ed2k file link"};
    }
    // The length check keeps the "|/" clear of the prefix, so the slice below never runs to a
    // negative length.
    if (text.size() < kPrefix.size() + 2 || text.substr(text.size() - 2) != "|/") {
        return {std::nullopt, "link does not end with |/"};
    }
    const auto fields = splitFields(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 2));
    if (fields.size() < 3) {
        return {std::nullopt, "link needs a name, a size and a hash"};
    }
    Ed2kLink link;
    // Decoding comes before the check, so an escaped control character or an escaped "|" is
    // refused just as a plain one would be.
    std::string name = decodeEscapes(fields[0]);
    if (std::string reason = checkResourceName(name); !reason.empty()) {
        return {std::nullopt, reason};
    }
    link.name = std::move(name);

    const std::string_view size = fields[1];
    // Zero, a '+' sign, blanks, trailing text or a value beyond int64 all fail here.
    const auto parsedSize = parseBoundedInt(size, 1, INT64_MAX);
    if (!parsedSize) {
        return {std::nullopt, "size is not a positive whole number"};
    }
    link.size = *parsedSize;

    const std::string_view hash = fields[2];
    if (hash.size() != 32 || !std::all_of(hash.begin(), hash.end(), isHex)) {
        return {std::nullopt, "hash is not 32 hexadecimal digits"};
    }
    link.hash = std::string(hash);
    // Only 'a'-'f' change, so the same hash written in either case is stored alike.
    for (char& c : link.hash) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return {std::move(link), {}};
}

} // namespace zorvane::server
