/*
 * Turns the search service's reply text into name, ed2k address and size entries. The reply must
 * be a JSON array, otherwise there is no list at all. Each element gives exactly one entry, even a
 * non-object, which gets three empty texts.
 */
#include "app/ServiceReply.h"

#include <nlohmann/json.hpp>

namespace {

/// A member read as text: strings as they are, other values written out as JSON;
/// missing members and null give the empty text.
QString memberText(const nlohmann::json& element, const char* key)
{
    if (!element.is_object()) {
        return {};
    }
    const auto it = element.find(key);
    // A missing member and a null member both give empty text, so a caller cannot tell them from
    // an empty string.
    if (it == element.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    // A non-string value is written out compactly, e.g. a number 1024 becomes "1024"; bad UTF-8 is
    // replaced rather than raising.
    return QString::fromStdString(
        it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::optional<std::vector<TServiceItem>> ParseServiceReply(const QString& AText)
{
    const QByteArray utf8 = AText.toUtf8();
    // With exceptions off, unreadable text gives a discarded value instead of raising; comments in
    // the text are skipped.
    const nlohmann::json reply = nlohmann::json::parse(utf8.cbegin(), utf8.cend(), nullptr,
                                                       /*allow_exceptions=*/false,
                                                       /*ignore_comments=*/true);
    if (reply.is_discarded() || !reply.is_array()) {
        return std::nullopt;
    }
    std::vector<TServiceItem> items;
    items.reserve(reply.size());
    for (const nlohmann::json& element : reply) {
        items.push_back(TServiceItem{memberText(element, "DIT_NAME"),
                                     memberText(element, "DIT_ED2K"),
                                     memberText(element, "DIT_SIZE")});
    }
    return items;
}
