// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ServiceReply.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "protocol/Services.h"

namespace {

using json = nlohmann::json;

/// Reads the reply as a stream of events and keeps only the three members of each
/// element. The depth is a counter and nothing is built for nested values, so neither
/// the reading nor anything after it recurses over the reply's depth (the parser keeps
/// one bit per open level).
class ReplyReader final : public json::json_sax_t
{
public:
    /// Reads element 0 and at most `mostElements` more; then stops and says so in cut().
    explicit ReplyReader(std::size_t mostElements = SIZE_MAX) : m_limit(mostElements) {}

    std::vector<TServiceItem> takeItems() { return std::move(m_items); }
    bool cut() const { return m_cut; }

    bool null() override { return scalar(QString()); }
    bool boolean(bool value) override
    {
        return scalar(value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    bool number_integer(number_integer_t value) override { return scalar(QString::number(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(QString::number(value));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        // Written as the JSON writer writes a number ("1500.0" for 1.5e3).
        return scalar(QString::fromStdString(json(value).dump()));
    }
    bool string(string_t& value) override { return scalar(QString::fromStdString(value)); }
    bool binary(binary_t&) override { return scalar(QString()); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& name) override
    {
        if (m_depth == kMemberDepth && m_inElementObject) {
            m_field = fieldNamed(name);
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    static constexpr qsizetype kElementDepth = 1; ///< inside the reply's array
    static constexpr qsizetype kMemberDepth = 2;  ///< inside an element that is an object

    /// The text a member's value goes to; null when the member is none of the three.
    QString* fieldNamed(const std::string& name)
    {
        TServiceItem& item = m_items.back();
        if (name == zorvane::protocol::kItemNameKey) {
            return &item.Name;
        }
        if (name == zorvane::protocol::kItemEd2kKey) {
            item.HasEd2k = true;
            return &item.Ed2k;
        }
        if (name == zorvane::protocol::kItemSizeKey) {
            return &item.Size;
        }
        return nullptr;
    }

    /// A member's value: the text, or empty text for null, arrays and objects. A later
    /// member of the same name replaces an earlier one.
    void setMember(const QString& text)
    {
        if (m_depth == kMemberDepth && m_inElementObject && m_field != nullptr) {
            *m_field = text;
            m_field = nullptr;
        }
    }

    bool scalar(const QString& text)
    {
        if (m_depth == 0) {
            return false; // the reply is no array
        }
        if (m_depth == kElementDepth) {
            if (!startElement()) {
                return false;
            }
            m_items.back().Object = false; // an element that is not an object: empty texts
        }
        setMember(text);
        return true;
    }

    bool open(bool object)
    {
        if (m_depth == 0 && object) {
            return false; // the reply is no array
        }
        if (m_depth == kElementDepth) {
            if (!startElement()) {
                return false;
            }
            m_items.back().Object = object;
            m_inElementObject = object;
            m_field = nullptr;
        }
        setMember(QString());
        ++m_depth;
        return true;
    }

    bool close()
    {
        --m_depth;
        if (m_depth == kElementDepth) {
            m_inElementObject = false;
            m_field = nullptr;
        }
        return true;
    }

    /// A new element; false (the reading stops) when the limit is reached.
    bool startElement()
    {
        if (m_items.size() > m_limit) {
            m_cut = true;
            return false;
        }
        m_items.emplace_back();
        return true;
    }

    std::vector<TServiceItem> m_items;
    std::size_t m_limit; ///< elements after element 0
    bool m_cut = false;
    qsizetype m_depth = 0;
    bool m_inElementObject = false;
    QString* m_field = nullptr; ///< the member whose value comes next
};

} // namespace

std::optional<std::vector<TServiceItem>> ParseServiceReply(const QString& AText)
{
    const QByteArray utf8 = AText.toUtf8();
    ReplyReader reader;
    if (!json::sax_parse(utf8.cbegin(), utf8.cend(), &reader, json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/true)) {
        return std::nullopt;
    }
    return reader.takeItems();
}

std::optional<TServiceReply> ReadServiceReply(const QString& AText, int mostElements)
{
    const QByteArray utf8 = AText.toUtf8();
    ReplyReader reader(static_cast<std::size_t>(std::max(mostElements, 0)));
    const bool read =
        json::sax_parse(utf8.cbegin(), utf8.cend(), &reader, json::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/true);
    if (!read && !reader.cut()) {
        return std::nullopt;
    }
    TServiceReply reply;
    reply.Cut = reader.cut();
    reply.Items = reader.takeItems();
    return reply;
}
