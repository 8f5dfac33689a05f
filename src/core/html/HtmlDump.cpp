// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/HtmlDump.h"

#include <vector>

#include <QHash>

#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlTags.h"

namespace zorvane::html {

namespace {

// One fired event: its name and its arguments (tags, or an attribute index).
struct RecordedEvent
{
    // Always a string literal passed by Dump's handlers, so the pointer stays valid until Write
    // runs. WriteEvent writes it unescaped, so it must not contain a quote or a backslash.
    const char* name;
    std::vector<const THtmlTag*> tags;
    int attributeIndex = -1;
};

// Turns a finished parse into JSON. Every tag is named by its position in the parser's Tags()
// list, so forms, links, tables, typed lists and events all refer back into the "tags" array by
// number.
class DumpWriter
{
public:
    // Built once, before any writing: the tag at position i of Tags() maps to i, so Index() costs
    // one hash lookup instead of a list search.
    explicit DumpWriter(const THtmlParser& parser) : m_parser(parser)
    {
        int i = 0;
        for (const THtmlTag* tag : parser.Tags()) {
            m_index.insert(tag, i++);
        }
    }

    // The sections are always written in the same order: length, tags, forms, links, images,
    // frames, metas, tables, the four document texts, then events. Dump builds a fresh writer for
    // each parse and calls this once.
    QByteArray Write(const std::vector<RecordedEvent>& events)
    {
        // The length is the QString size in UTF-16 code units; the 1-based "pos" values in the
        // output count the same units.
        m_out += "{\"length\": " + QByteArray::number(m_parser.HTML().size()) + ",\n \"tags\": [";
        bool first = true;
        for (const THtmlTag* tag : m_parser.Tags()) {
            m_out += first ? "\n  " : ",\n  ";
            first = false;
            WriteTag(*tag);
        }
        m_out += first ? "],\n" : "\n ],\n";
        WriteForms();
        WriteLinks();
        m_out += " \"images\": ";
        WriteIndexes(m_parser.Images());
        m_out += ",\n \"frames\": ";
        WriteIndexes(m_parser.Frames());
        m_out += ",\n \"metas\": ";
        WriteIndexes(m_parser.MetaTags());
        m_out += ",\n";
        WriteTables();
        // JsonString supplies the surrounding quotes, so an empty title is written as "".
        m_out += " \"title\": " + HtmlDump::JsonString(m_parser.Title());
        m_out += ",\n \"author\": " + HtmlDump::JsonString(m_parser.Author());
        m_out += ",\n \"description\": " + HtmlDump::JsonString(m_parser.Description());
        m_out += ",\n \"keywords\": " + HtmlDump::JsonString(m_parser.Keywords());
        m_out += ",\n \"events\": [";
        first = true;
        for (const RecordedEvent& event : events) {
            m_out += first ? "\n  " : ",\n  ";
            first = false;
            WriteEvent(event);
        }
        m_out += first ? "]}\n" : "\n ]}\n";
        return m_out;
    }

private:
    // A pointer that is not among the parser's tags, such as the null owner of a top-level tag, is
    // written as the JSON literal null.
    QByteArray Index(const THtmlTag* tag) const
    {
        const auto it = m_index.constFind(tag);
        return it == m_index.constEnd() ? QByteArray("null") : QByteArray::number(*it);
    }

    static const char* Bool(bool value) { return value ? "true" : "false"; }

    // One object per tag on a single line. Each attribute is a three-element array [name, value,
    // position], in the tag's own attribute order.
    void WriteTag(const THtmlTag& tag)
    {
        m_out += "{\"name\": " + HtmlDump::JsonString(tag.Name());
        m_out += ", \"source\": " + HtmlDump::JsonString(tag.TagSource());
        // pos is the tag's InnerTextPos, the 1-based position set when the parser created the tag.
        m_out += ", \"pos\": " + QByteArray::number(tag.InnerTextPos());
        m_out += ", \"owner\": " + Index(tag.Owner());
        m_out += ", \"is_text\": ";
        m_out += Bool(tag.IsText());
        m_out += ", \"closing\": ";
        m_out += Bool(tag.IsClosingTag());
        m_out += ", \"text\": " + HtmlDump::JsonString(tag.Text());
        m_out += ", \"attrs\": [";
        for (int i = 0; i < tag.AttributeCount(); ++i) {
            const THtmlAttribute* attribute = tag.Attributes(i);
            m_out += i == 0 ? "[" : ", [";
            m_out += HtmlDump::JsonString(attribute->Name()) + ", " +
                     HtmlDump::JsonString(attribute->Value()) + ", " +
                     QByteArray::number(attribute->InnerTextPos()) + "]";
        }
        m_out += "]}";
    }

    // Writes a tag list as an array of indexes into "tags". For example, images at positions 2 and
    // 7 are written as [2, 7], and an empty list as [].
    void WriteIndexes(const THtmlTagList& list)
    {
        m_out += "[";
        bool first = true;
        for (const THtmlTag* tag : list) {
            if (!first) {
                m_out += ", ";
            }
            first = false;
            m_out += Index(tag);
        }
        m_out += "]";
    }

    // Each form is written as its own tag index plus the indexes of the controls the parser
    // attached to it.
    void WriteForms()
    {
        m_out += " \"forms\": [";
        for (int i = 0; i < m_parser.Forms().Count(); ++i) {
            const THtmlForm* form = m_parser.Forms().Items(i);
            // An empty separator for the first entry, so the result reads "[{...}, {...}]" with no
            // leading comma.
            m_out += i == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(form) + ", \"controls\": ";
            WriteIndexes(form->Controls());
            m_out += "}";
        }
        m_out += "],\n";
    }

    // The "tags" of a link are the tags the parser collected inside it; link_text is written as
    // the LinkText() accessor returns it.
    void WriteLinks()
    {
        m_out += " \"links\": [";
        for (int i = 0; i < m_parser.Links().Count(); ++i) {
            const THtmlLink* link = m_parser.Links().Items(i);
            m_out += i == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(link) + ", \"tags\": ";
            WriteIndexes(link->Tags());
            m_out += ", \"link_text\": " + HtmlDump::JsonString(link->LinkText()) + "}";
        }
        m_out += "],\n";
    }

    // Nested three levels deep: a table lists its rows and each row lists its cells. Every level
    // carries its own tag index, and a cell also lists the tags it holds.
    void WriteTables()
    {
        m_out += " \"tables\": [";
        for (int t = 0; t < m_parser.Tables().Count(); ++t) {
            const THtmlTable* table = m_parser.Tables().Items(t);
            m_out += t == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(table) + ", \"rows\": [";
            for (int r = 0; r < table->Rows().Count(); ++r) {
                const THtmlTableRow* row = table->Rows().Items(r);
                m_out += r == 0 ? "" : ", ";
                m_out += "{\"tag\": " + Index(row) + ", \"cells\": [";
                for (int c = 0; c < row->Cells().Count(); ++c) {
                    const THtmlTableCell* cell = row->Cells().Items(c);
                    m_out += c == 0 ? "" : ", ";
                    m_out += "{\"tag\": " + Index(cell) + ", \"tags\": ";
                    WriteIndexes(cell->Tags());
                    m_out += "}";
                }
                m_out += "]}";
            }
            m_out += "]}";
        }
        m_out += "],\n";
    }

    // An event is written as ["name", index, index, ...], with the attribute index appended last
    // when present. For example, the second attribute of tag 3 is written as ["ParseAttribute", 3,
    // 1].
    void WriteEvent(const RecordedEvent& event)
    {
        m_out += "[\"";
        m_out += event.name;
        m_out += "\"";
        for (const THtmlTag* tag : event.tags) {
            m_out += ", " + Index(tag);
        }
        // Only ParseAttribute events carry a non-negative index; the record default of -1 keeps it
        // out of every other event.
        if (event.attributeIndex >= 0) {
            m_out += ", " + QByteArray::number(event.attributeIndex);
        }
        m_out += "]";
    }

    // A reference, so the parser must outlive the writer. Dump keeps it alive until Write returns.
    const THtmlParser& m_parser;
    QHash<const THtmlTag*, int> m_index;
    QByteArray m_out;
};

} // namespace

// Escapes the UTF-8 bytes, not the UTF-16 units. Bytes of 0x80 and above are copied unchanged, so
// non-ASCII text stays valid UTF-8 inside the literal.
QByteArray HtmlDump::JsonString(const QString& AText)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = AText.toUtf8();
    QByteArray out;
    // Two extra bytes for the quotes. Any escape grows the buffer beyond this.
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        // The cast to unsigned matters: with a signed char, UTF-8 bytes above 0x7F would be
        // negative, pass the u < 0x20 test and be escaped byte by byte.
        const auto u = static_cast<unsigned char>(ch);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += ch;
            }
            break;
        }
    }
    out += '"';
    return out;
}

// The handlers are installed before Parse so that every event is captured in firing order. The
// recorded pointers refer to the parser's own tags, which stay valid because the parser lives
// until Write has finished.
QByteArray HtmlDump::Dump(const QString& AHtml, THtmlParseMethod AMethod, bool AClosingTags)
{
    THtmlParser parser;
    parser.SetParseMethod(AMethod);
    parser.SetIncludeClosingTags(AClosingTags);
    std::vector<RecordedEvent> events;
    // attributeIndex defaults to -1, so every handler except the attribute handler records no
    // index.
    const auto record = [&events](const char* name, std::vector<const THtmlTag*> tags,
                                  int attributeIndex = -1) {
        events.push_back({name, std::move(tags), attributeIndex});
    };
    // Finds the attribute's position by walking the tag's list until the pointer matches. This
    // works because the parser appends the attribute to the tag before it fires this event.
    parser.SetOnParseAttribute([&](THtmlParser*, THtmlTag* tag, THtmlAttribute* attribute) {
        int index = 0;
        while (tag->Attributes(index) != attribute) {
            ++index;
        }
        record("ParseAttribute", {tag}, index);
    });
    parser.SetOnParseTag([&](THtmlParser*, THtmlTag* tag) { record("ParseTag", {tag}); });
    // The form and the control are both written as tag indexes, in that order.
    parser.SetOnParseFormControl([&](THtmlParser*, THtmlForm* form, THtmlTag* control) {
        record("ParseFormControl", {form, control});
    });
    parser.SetOnParseForm([&](THtmlParser*, THtmlForm* form) { record("ParseForm", {form}); });
    parser.SetOnParseLink([&](THtmlParser*, THtmlLink* link) { record("ParseLink", {link}); });
    parser.SetOnParseImage([&](THtmlParser*, THtmlImage* image) { record("ParseImage", {image}); });
    parser.SetOnParseTable([&](THtmlParser*, THtmlTable* table) { record("ParseTable", {table}); });
    parser.SetOnParseTableRow([&](THtmlParser*, THtmlTable* table, THtmlTableRow* row) {
        record("ParseTableRow", {table, row});
    });
    parser.SetOnParseTableCell(
        [&](THtmlParser*, THtmlTable* table, THtmlTableRow* row, THtmlTableCell* cell) {
            record("ParseTableCell", {table, row, cell});
        });
    parser.SetOnParseTableCellTag([&](THtmlParser*, THtmlTable* table, THtmlTableRow* row,
                                      THtmlTableCell* cell, THtmlTag* tag) {
        record("ParseTableCellTag", {table, row, cell, tag});
    });
    parser.SetOnParseFrame([&](THtmlParser*, THtmlFrame* frame) { record("ParseFrame", {frame}); });
    parser.SetOnParseMetaTag(
        [&](THtmlParser*, THtmlMetaTag* meta) { record("ParseMetaTag", {meta}); });
    // The handlers run synchronously inside Parse, so events is complete when Parse returns.
    parser.Parse(AHtml);
    return DumpWriter(parser).Write(events);
}

} // namespace zorvane::html
