// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the HTML parser. The first input byte picks the settings (bits 0-1
// the parse method, bit 2 closing tags, bit 3 the rest as raw UTF-16 instead of UTF-8,
// bit 4 the JSON dump too); the rest is the page. Besides crashes and sanitizer reports it traps on
// broken invariants of the result: the NextTag chain, owners made before their tags, positions
// inside the text.

#include <cstdint>
#include <cstring>
#include <vector>

#include <QHash>
#include <QString>

#include "core/html/HtmlDump.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlParser.h"
#include "core/html/THtmlTags.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

QString Decode(const std::uint8_t* data, std::size_t size, bool utf16)
{
    if (!utf16) {
        return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    // Raw UTF-16 code units reach NULs, lone surrogates and every other unit.
    std::vector<char16_t> units(size / 2);
    if (units.empty()) {
        return {};
    }
    std::memcpy(units.data(), data, units.size() * 2);
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

void CheckResult(const THtmlParser& parser)
{
    const qsizetype length = parser.HTML().size();
    QHash<const THtmlTag*, int> index;
    int i = 0;
    const THtmlTag* previous = nullptr;
    for (const THtmlTag* tag : parser.Tags()) {
        if (previous != nullptr) {
            Check(previous->NextTag() == tag);
        }
        Check(tag->Owner() == nullptr || index.contains(tag->Owner()));
        Check(tag->InnerTextPos() >= 1 && tag->InnerTextPos() <= length + 1);
        for (int a = 0; a < tag->AttributeCount(); ++a) {
            const THtmlAttribute* attribute = tag->Attributes(a);
            Check(attribute->Owner() == tag);
            Check(attribute->InnerTextPos() >= 0 && attribute->InnerTextPos() <= length);
        }
        (void)tag->Text();
        index.insert(tag, i++);
        previous = tag;
    }
    Check(previous == nullptr || previous->NextTag() == nullptr);
    for (int l = 0; l < parser.Links().Count(); ++l) {
        const THtmlLink* link = parser.Links().Items(l);
        Check(index.contains(link));
        (void)link->LinkText();
    }
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        const THtmlTable* table = parser.Tables().Items(t);
        for (int r = 0; r < table->Rows().Count(); ++r) {
            const THtmlTableRow* row = table->Rows().Items(r);
            for (int c = 0; c < row->Cells().Count(); ++c) {
                for (const THtmlTag* tag : row->Cells().Items(c)->Tags()) {
                    Check(index.contains(tag) && !tag->IsClosingTag());
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const auto method = static_cast<THtmlParseMethod>((flags & 3) % 3);
    const bool closing = (flags & 4) != 0;
    const QString page = Decode(data + 1, size - 1, (flags & 8) != 0);

    THtmlParser parser;
    parser.SetParseMethod(method);
    parser.SetIncludeClosingTags(closing);
    parser.Parse(page);
    CheckResult(parser);
    if ((flags & 16) != 0) {
        const QByteArray dump = zorvane::html::HtmlDump::Dump(page, method, closing);
        Check(dump.startsWith("{\"length\": ") && dump.endsWith("]}\n"));
    }
    return 0;
}
