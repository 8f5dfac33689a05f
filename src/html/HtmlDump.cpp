/*
 * Parses an HTML string with TclHtmlParser, with every parse callback hooked. Each fired event is
 * recorded in order, and the parser's results and the event log are then written as one JSON text.
 * Everywhere in that text, a tag is named by its position in the parser's Tags() list, looked up
 * through a pointer-to-position hash that DumpWriter builds once, after parsing. Events keep raw
 * tag pointers until that lookup, so the parser must outlive the writing. JsonString is the single
 * escaper for every string written.
 */
#include "html/HtmlDump.h"

#include <vector>

#include <QHash>

#include "html/TclHtmlAttribute.h"
#include "html/TclHtmlTags.h"

namespace zorvane::html {

namespace {

// One fired event: its name and its arguments (tags, or an attribute index).
struct RecordedEvent
{
    // Points at one of the string literals in Dump(). It is written out unescaped, so a name must
    // contain no quote or backslash.
    const char* name;
    std::vector<const TclHtmlTag*> tags;
    // -1 means the event has no attribute, and WriteEvent then writes none.
    int attributeIndex = -1;
};

class DumpWriter
{
public:
    // Position i matches the order Write() lists the tags, so a written index n refers to the n-th
    // entry of "tags". If a pointer appears twice, its later position replaces the earlier one.
    explicit DumpWriter(const TclHtmlParser& parser) : m_parser(parser)
    {
        int i = 0;
        for (const TclHtmlTag* tag : parser.Tags()) {
            m_index.insert(tag, i++);
        }
    }

    // Appends to m_out, which is never cleared, so each writer serves one call. The key order is
    // fixed: length, tags, forms, links, images, frames, metas, tables, title, author,
    // description, keywords, events.
    QByteArray Write(const std::vector<RecordedEvent>& events)
    {
        m_out += "{\"length\": " + QByteArray::number(m_parser.HTML().size()) + ",\n \"tags\": [";
        bool first = true;
        for (const TclHtmlTag* tag : m_parser.Tags()) {
            m_out += first ? "\n  " : ",\n  ";
            first = false;
            WriteTag(*tag);
        }
        // With no tags this gives "[],"; otherwise each tag is on its own line and "]" is on a
        // line of its own.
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
    // Gives null both for a null pointer (say, a tag with no owner) and for a pointer that is not
    // in Tags().
    QByteArray Index(const TclHtmlTag* tag) const
    {
        const auto it = m_index.constFind(tag);
        return it == m_index.constEnd() ? QByteArray("null") : QByteArray::number(*it);
    }

    static const char* Bool(bool value) { return value ? "true" : "false"; }

    void WriteTag(const TclHtmlTag& tag)
    {
        m_out += "{\"name\": " + HtmlDump::JsonString(tag.Name());
        m_out += ", \"source\": " + HtmlDump::JsonString(tag.TagSource());
        m_out += ", \"pos\": " + QByteArray::number(tag.InnerTextPos());
        m_out += ", \"owner\": " + Index(tag.Owner());
        m_out += ", \"is_text\": ";
        m_out += Bool(tag.IsText());
        m_out += ", \"closing\": ";
        m_out += Bool(tag.IsClosingTag());
        m_out += ", \"text\": " + HtmlDump::JsonString(tag.Text());
        m_out += ", \"attrs\": [";
        // Each attribute becomes a [name, value, position] triple, in the tag's own attribute
        // order.
        for (int i = 0; i < tag.AttributeCount(); ++i) {
            const TclHtmlAttribute* attribute = tag.Attributes(i);
            m_out += i == 0 ? "[" : ", [";
            m_out += HtmlDump::JsonString(attribute->Name()) + ", " +
                     HtmlDump::JsonString(attribute->Value()) + ", " +
                     QByteArray::number(attribute->InnerTextPos()) + "]";
        }
        m_out += "]}";
    }

    void WriteIndexes(const TclHtmlTagList& list)
    {
        m_out += "[";
        bool first = true;
        for (const TclHtmlTag* tag : list) {
            if (!first) {
                m_out += ", ";
            }
            first = false;
            m_out += Index(tag);
        }
        m_out += "]";
    }

    // Index() takes the form as a TclHtmlTag, so the form itself is an entry of the tag list. Its
    // controls follow as indexes.
    void WriteForms()
    {
        m_out += " \"forms\": [";
        for (int i = 0; i < m_parser.Forms().Count(); ++i) {
            const TclHtmlForm* form = m_parser.Forms().Items(i);
            m_out += i == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(form) + ", \"controls\": ";
            WriteIndexes(form->Controls());
            m_out += "}";
        }
        m_out += "],\n";
    }

    void WriteLinks()
    {
        m_out += " \"links\": [";
        for (int i = 0; i < m_parser.Links().Count(); ++i) {
            const TclHtmlLink* link = m_parser.Links().Items(i);
            m_out += i == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(link) + ", \"tags\": ";
            WriteIndexes(link->Tags());
            m_out += ", \"link_text\": " + HtmlDump::JsonString(link->LinkText()) + "}";
        }
        m_out += "],\n";
    }

    // Nested three deep, from table to rows to cells. Each level gives its own tag index, and each
    // cell also lists the indexes of the tags inside it.
    void WriteTables()
    {
        m_out += " \"tables\": [";
        for (int t = 0; t < m_parser.Tables().Count(); ++t) {
            const TclHtmlTable* table = m_parser.Tables().Items(t);
            m_out += t == 0 ? "" : ", ";
            m_out += "{\"tag\": " + Index(table) + ", \"rows\": [";
            for (int r = 0; r < table->Rows().Count(); ++r) {
                const TclHtmlTableRow* row = table->Rows().Items(r);
                m_out += r == 0 ? "" : ", ";
                m_out += "{\"tag\": " + Index(row) + ", \"cells\": [";
                for (int c = 0; c < row->Cells().Count(); ++c) {
                    const TclHtmlTableCell* cell = row->Cells().Items(c);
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

    // An event becomes an array: its name, then its tag indexes, then the attribute index if there
    // is one. For example, ["ParseTableCell", 3, 4, 5] or ["ParseAttribute", 2, 0].
    void WriteEvent(const RecordedEvent& event)
    {
        m_out += "[\"";
        m_out += event.name;
        m_out += "\"";
        for (const TclHtmlTag* tag : event.tags) {
            m_out += ", " + Index(tag);
        }
        if (event.attributeIndex >= 0) {
            m_out += ", " + QByteArray::number(event.attributeIndex);
        }
        m_out += "]";
    }

    // Referenced, not owned: the parser must stay alive for the whole of Write().
    const TclHtmlParser& m_parser;
    QHash<const TclHtmlTag*, int> m_index;
    QByteArray m_out;
};

} // namespace

// Escapes byte by byte over the UTF-8 form. Bytes of 0x80 and up pass through, so non-ASCII
// characters stay raw UTF-8. The reserve covers the two quotes; escapes grow the buffer past it.
QByteArray HtmlDump::JsonString(const QString& AText)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = AText.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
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

QByteArray HtmlDump::Dump(const QString& AHtml, TclHtmlParseMethod AMethod, bool AClosingTags)
{
    // The parse method and closing-tag option are set before Parse(). The callbacks capture
    // `events` by reference and fire only during Parse().
    TclHtmlParser parser;
    parser.SetParseMethod(AMethod);
    parser.SetIncludeClosingTags(AClosingTags);
    std::vector<RecordedEvent> events;
    const auto record = [&events](const char* name, std::vector<const TclHtmlTag*> tags,
                                  int attributeIndex = -1) {
        events.push_back({name, std::move(tags), attributeIndex});
    };
    // The scan stops only when it meets the given pointer. The tag's third attribute, for example,
    // gives index 2.
    parser.SetOnParseAttribute([&](TclHtmlParser*, TclHtmlTag* tag, TclHtmlAttribute* attribute) {
        int index = 0;
        while (tag->Attributes(index) != attribute) {
            ++index;
        }
        record("ParseAttribute", {tag}, index);
    });
    parser.SetOnParseTag([&](TclHtmlParser*, TclHtmlTag* tag) { record("ParseTag", {tag}); });
    // Forms, links, tables, rows, cells, images, frames and meta tags are passed where TclHtmlTag
    // pointers are expected. The event therefore records each object's own tag index.
    parser.SetOnParseFormControl([&](TclHtmlParser*, TclHtmlForm* form, TclHtmlTag* control) {
        record("ParseFormControl", {form, control});
    });
    parser.SetOnParseForm([&](TclHtmlParser*, TclHtmlForm* form) { record("ParseForm", {form}); });
    parser.SetOnParseLink([&](TclHtmlParser*, TclHtmlLink* link) { record("ParseLink", {link}); });
    parser.SetOnParseImage(
        [&](TclHtmlParser*, TclHtmlImage* image) { record("ParseImage", {image}); });
    parser.SetOnParseTable(
        [&](TclHtmlParser*, TclHtmlTable* table) { record("ParseTable", {table}); });
    parser.SetOnParseTableRow([&](TclHtmlParser*, TclHtmlTable* table, TclHtmlTableRow* row) {
        record("ParseTableRow", {table, row});
    });
    parser.SetOnParseTableCell(
        [&](TclHtmlParser*, TclHtmlTable* table, TclHtmlTableRow* row, TclHtmlTableCell* cell) {
            record("ParseTableCell", {table, row, cell});
        });
    parser.SetOnParseTableCellTag([&](TclHtmlParser*, TclHtmlTable* table, TclHtmlTableRow* row,
                                      TclHtmlTableCell* cell, TclHtmlTag* tag) {
        record("ParseTableCellTag", {table, row, cell, tag});
    });
    parser.SetOnParseFrame(
        [&](TclHtmlParser*, TclHtmlFrame* frame) { record("ParseFrame", {frame}); });
    parser.SetOnParseMetaTag(
        [&](TclHtmlParser*, TclHtmlMetaTag* meta) { record("ParseMetaTag", {meta}); });
    parser.Parse(AHtml);
    // The writer is built only after Parse(), so its index covers the final tag list. The
    // temporary writer lives until Write() returns.
    return DumpWriter(parser).Write(events);
}

} // namespace zorvane::html
