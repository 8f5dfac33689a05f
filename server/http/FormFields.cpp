// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/FormFields.h"

#include "server/domain/Numbers.h"

namespace zorvane::server {

// Percent escapes are decoded one at a time as the text is copied; the output is never longer than
// the input, hence the reserve.
std::optional<std::string> percentDecode(std::string_view text, PlusSign plus)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs the '%' and two more characters: "%4" at the end leaves fewer than
            // three and is refused.
            if (text.size() - i < 3) {
                return std::nullopt;
            }
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // For "%41", high 4 and low 1 give 4*16+1 = 65.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus == PlusSign::Blank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<FormFieldMap> parseForm(std::string_view body, PlusSign plus)
{
    FormFieldMap fields;
    std::size_t start = 0;
    // The `<=` lets a trailing '&' or an empty body run one last pass on an empty pair, which is
    // skipped.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            // A pair without '=' is all name: substr(0, npos) takes the whole pair, and the value
            // is empty.
            const auto name = percentDecode(pair.substr(0, equals), plus);
            const auto value = percentDecode(
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1),
                plus);
            if (!name || !value) {
                return std::nullopt;
            }
            // emplace leaves an existing name untouched, so the first value wins.
            fields.emplace(*name, *value);
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::string_view> formField(const FormFieldMap& fields, std::string_view name)
{
    // The transparent std::less<> lets find take the string_view without building a string.
    const auto found = fields.find(name);
    if (found == fields.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace zorvane::server
