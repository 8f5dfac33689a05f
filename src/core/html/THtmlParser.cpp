// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlParser.h"

#include <algorithm>
#include <cstdint>

#include "core/html/HtmlText.h"
#include "core/html/TCharKind.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlAttributeReader.h"
#include "core/html/THtmlTags.h"
#include "core/html/TTagLexemChecker.h"

using zorvane::html::LowerAscii;
using zorvane::html::SameText;

namespace {

// Characters of the page collected one at a time. While they are consecutive in the page
// the buffer is only a range of it; it becomes a copy when a character is left out.
class PageBuffer
{
public:
    // m_page must point to the scanned page for the whole life of the buffer, and the page must
    // not change meanwhile.
    explicit PageBuffer(const QChar* page) : m_page(page) {}

    // Example: indices 5, 6 and 7 give the range start 5, length 3. Then index 9 copies those
    // three characters into m_copy and appends page[9], giving length 4 in copy mode.
    void Append(qsizetype AIndex)
    {
        if (!m_copied) {
            if (m_length == 0) {
                m_start = AIndex;
                m_length = 1;
                return;
            }
            if (m_start + m_length == AIndex) {
                ++m_length;
                return;
            }
            m_copy.resize(0);
            m_copy.append(m_page + m_start, m_length);
            m_copied = true;
        }
        m_copy.append(m_page[AIndex]);
        ++m_length;
    }

    // Only marks the buffer empty; m_copy keeps its memory, and the next Append sets m_start
    // again.
    void Clear()
    {
        m_length = 0;
        m_copied = false;
    }

    bool IsEmpty() const { return m_length == 0; }
    qsizetype Size() const { return m_length; }
    // Valid only until the next Append or Clear. In range mode it is a view of the page itself,
    // which is what lets the parser's PagePosition find it.
    QStringView View() const
    {
        return m_copied ? QStringView(m_copy) : QStringView(m_page + m_start, m_length);
    }

private:
    const QChar* m_page;
    qsizetype m_start = 0;
    qsizetype m_length = 0;
    bool m_copied = false;
    QString m_copy;
};

} // namespace

// An attribute read from a tag, waiting until the tag has room for all of them.
struct THtmlParser::PendingAttribute
{
    QString name;
    QString value;        // when it is not a stretch of HTML
    qsizetype valueStart; // else its start in HTML (-1 otherwise) and length
    qsizetype valueLength;
    int pos;
};

// Everything the scan keeps from one character to the next.
struct THtmlParser::ScanState
{
    // The buffers and html all point into the QString passed here, which Parse makes FHTML; it
    // must not change during the scan.
    explicit ScanState(const QString& AHtml)
        : tagBuffer(AHtml.constData()), textBuffer(AHtml.constData()), html(AHtml.constData()),
          length(AHtml.size())
    {}

    THtmlTagStack tagStack;
    TTagLexemChecker checker;
    PageBuffer tagBuffer;
    PageBuffer textBuffer;
    bool inTag = false;
    bool closing = false;
    // While set, characters are fed only to the lexem checker and bypass the tag and text
    // handling.
    bool inComment = false;
    // The index of the '<' that opened the current tag.
    qsizetype tagStart = 0;
    const QChar* html;
    qsizetype length;

    /// The owner of the element on top of the tag stack, or nullptr.
    THtmlTag* TopOwner() const
    {
        const THtmlTag* top = tagStack.Top();
        return top != nullptr ? top->Owner() : nullptr;
    }
};

namespace {

// The leading run of ckOther characters, which stops at a blank, quote or '='. For example, "a
// href=x" has a name length of 1.
qsizetype NameLength(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && GetCharKind(text[n]) == ckOther) {
        ++n;
    }
    return n;
}

} // namespace

// Chains every new tag to the previous one through FNextTag, so tags can be walked in document
// order; FillDocumentInfo relies on this to find the text after the title.
template <class T>
T* THtmlParser::AddTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner)
{
    THtmlTag* last = FTags.Last();
    T* tag = FTags.Make<T>(AName, ATagSource, AOwner, this);
    if (last != nullptr) {
        last->FNextTag = tag;
    }
    return tag;
}

THtmlParser::THtmlParser(QObject* AOwner) : QObject(AOwner)
{
    InitNonClosingTags(FNonClosingTags);
}

THtmlParser::~THtmlParser() = default;

// Every line, the last included, is followed by CRLF: ["<b>", "x"] becomes "<b>\r\nx\r\n".
// Positions therefore count those two characters per line.
void THtmlParser::Parse(const QStringList& AHtml)
{
    QString text;
    for (const QString& line : AHtml) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    Parse(text);
}

void THtmlParser::Parse(const QString& AHtml)
{
    // Clearing first means that every list and text reflects only this parse. An empty page ends
    // here, with no scan and no document info.
    Clear();
    FHTML = AHtml;
    if (AHtml.isEmpty()) {
        return;
    }

    // Built on FHTML, not on AHtml, so every view and range taken during the scan refers to the
    // copy the parser keeps.
    ScanState state(FHTML);
    FTableStack = std::make_unique<THtmlTagStack>();
    FCurrentLink = nullptr;
    InitLexems(state.checker);

    // The table stack lives only while the scan runs, also when a handler raises.
    struct TableStackRelease
    {
        std::unique_ptr<THtmlTagStack>& stack;
        ~TableStackRelease() { stack.reset(); }
    } release{FTableStack};

    for (qsizetype i = 0; i < state.length; ++i) {
        const QChar c = state.html[i];
        // The checker sees every character, comment contents included and folded to lower case, so
        // it can report the end lexem while inComment is set.
        const TCheckLexemResult lexem = state.checker.CheckLexems(LowerAscii(c));
        if (lexem == clEnterTag && !state.inComment) {
            ScanCommentStart(state, i);
        } else if (lexem == clLeaveTag && state.inComment) {
            ScanCommentEnd(state, i);
        }
        // After ScanCommentEnd, the '>' of "-->" reaches ScanTagClose with inTag already false, so
        // it is dropped.
        if (state.inComment) {
            continue;
        }
        switch (c.unicode()) {
        case u'/':
            ScanSlash(state, i);
            break;
        case u'<':
            ScanTagOpen(state, i);
            break;
        case u'>':
            ScanTagClose(state, i);
            break;
        default:
            // Outside a tag, characters are kept only while text may be parsed. Otherwise they are
            // lost, because a text tag can only be built from the buffer.
            if (state.inTag) {
                state.tagBuffer.Append(i);
            } else if (CanParseText()) {
                state.textBuffer.Append(i);
            }
            break;
        }
    }
    // Released here on the normal path; the release guard above covers an exception thrown by a
    // handler.
    FTableStack.reset();
    FillDocumentInfo();
}

// ScanTagOpen at the '<' already flushed any pending text. For "<!--" starting at index 0, AIndex
// is 3, so the comment tag gets position 5, just after "<!--", and its attribute text starts at
// position 2 plus the name length.
void THtmlParser::ScanCommentStart(ScanState& AState, qsizetype AIndex)
{
    // The tag buffer holds "!--" now; the comment becomes a tag of that name in every
    // parse method and is never pushed.
    AState.tagBuffer.Append(AIndex);
    AState.inComment = true;
    ParseTag(AState.tagBuffer.View(), AState.tagStack.Top(), int(AIndex), int(AState.tagStart + 2));
    AState.inTag = false;
    AState.closing = false;
}

// The tag buffer still holds "!--", because comment characters never reach it, so the closing tag
// takes that name. With '>' at index 20 and the 3-character end lexem, the position is 19: the
// 1-based position of the first '-'.
void THtmlParser::ScanCommentEnd(ScanState& AState, qsizetype AIndex)
{
    AState.inComment = false;
    if (FIncludeClosingTags) {
        const auto endLength = AState.checker.EndLexems()[AState.checker.CheckedLexem()].size();
        THtmlTag* tag = CreateTag(SharedName(AState.tagBuffer.View()), QString(), AState.TopOwner(),
                                  int(AIndex - endLength + 2));
        tag->FIsClosingTag = true;
    }
}

void THtmlParser::ScanSlash(ScanState& AState, qsizetype AIndex)
{
    // Outside a tag, a slash is ordinary text.
    if (!AState.inTag) {
        if (CanParseText()) {
            AState.textBuffer.Append(AIndex);
        }
        return;
    }
    // A slash right after '<' marks an end tag and is not kept. A slash just before '>', or as the
    // last character of the page, is dropped, and ScanStartTagClose detects self-closing from the
    // page instead. Any other slash, as in href=a/b, stays in the tag text.
    if (AState.html[AIndex - 1] == u'<') {
        AState.closing = true;
    } else if (AIndex + 1 < AState.length && AState.html[AIndex + 1] != u'>') {
        AState.tagBuffer.Append(AIndex);
    }
}

void THtmlParser::ScanTagOpen(ScanState& AState, qsizetype AIndex)
{
    // A '<' inside an open tag is ignored altogether; it is not added to the tag text.
    if (AState.inTag) {
        return;
    }
    AState.tagBuffer.Clear();
    AState.tagStart = AIndex;
    AState.inTag = true;
    if (CanParseText() && !AState.textBuffer.IsEmpty()) {
        // The position is the 1-based position of the text's first character. For example, "hi" at
        // indices 3 and 4 with '<' at index 5 gives 5 - 2 + 1 = 4.
        AddTextTag(AState.textBuffer.View(), AState.tagStack.Top(),
                   int(AIndex - AState.textBuffer.Size() + 1));
        AState.textBuffer.Clear();
    }
}

void THtmlParser::ScanTagClose(ScanState& AState, qsizetype AIndex)
{
    // A '>' outside any tag is dropped rather than taken as text.
    if (!AState.inTag) {
        return;
    }
    if (AState.closing) {
        ScanEndTagClose(AState, AIndex);
    } else {
        ScanStartTagClose(AState, AIndex);
    }
    AState.inTag = false;
    AState.closing = false;
    AState.tagBuffer.Clear();
}

void THtmlParser::ScanEndTagClose(ScanState& AState, qsizetype AIndex)
{
    // An end tag closes only the element on top of the stack; a link ends at any "</a>".
    THtmlTag* owner = AState.TopOwner();
    // The owner is read before any pop, so the closing tag gets the same owner as the element it
    // closes. The name is the whole tag buffer, so "</b >" (buffer "b ") matches nothing and
    // closes nothing.
    const THtmlTag* top = AState.tagStack.Top();
    const QStringView name = AState.tagBuffer.View();
    if (top != nullptr && SameText(top->Name(), name)) {
        AState.tagStack.Pop();
        // The table stack is popped only when a table element was on top of the tag stack. A
        // "</table>" that matches nothing leaves both stacks as they are.
        if (!FTableStack->IsEmpty() && SameText(name, u"table")) {
            FTableStack->Pop();
        }
    }
    // Any "</a>" ends the current link, even one that closes nothing on the stack.
    if (SameText(name, u"a")) {
        FCurrentLink = nullptr;
    }
    if (FIncludeClosingTags) {
        // For "</b>" with '<' at index 0, AIndex is 3 and the name length 1, so the position is 1:
        // the 1-based position of the '<'.
        THtmlTag* tag =
            CreateTag(SharedName(name), QString(), owner, int(AIndex - name.size() - 1));
        tag->FIsClosingTag = true;
    }
}

void THtmlParser::ScanStartTagClose(ScanState& AState, qsizetype AIndex)
{
    // With pmTextOnly no start tag is built (comments excepted), so nothing is pushed and no
    // owners change.
    if (!CanParseTags()) {
        return;
    }
    // Read from the page because ScanSlash never puts this slash into the tag buffer.
    const bool selfClosing = AState.html[AIndex - 1] == u'/';
    THtmlTag* owner = AState.tagStack.Top();
    // The index of '>'. CreateTag adds 2, which makes InnerTextPos the 1-based position of the
    // character after '>'.
    const int tagEnd = int(AIndex);
    // The 1-based position of the first character after '<'.
    const int tagStart = int(AState.tagStart + 2);
    const QStringView tagText = AState.tagBuffer.View();
    // Self-closing and non-closing tags are never pushed, so later tags are not owned by them. An
    // empty "<>" makes ParseTag return nullptr, and nothing is pushed.
    if (selfClosing || IsNonClosingTag(tagText)) {
        const THtmlTag* tag = ParseTag(tagText, owner, tagEnd, tagStart);
        if (tag != nullptr && SameText(tag->Name(), u"a")) {
            FCurrentLink = nullptr; // a link closed in its own tag has no content
        }
    } else if (THtmlTag* tag = ParseTag(tagText, owner, tagEnd, tagStart)) {
        AState.tagStack.Push(tag);
    }
}

void THtmlParser::Clear()
{
    FTags.Clear();
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FTables.Clear();
    FFrames.Clear();
    FMetaTags.Clear();
    // Empties the shared-name cache. The handlers, parse method and closing-tag setting are kept.
    std::fill(m_SharedNames.begin(), m_SharedNames.end(), QString());
    FTitle.clear();
    FAuthor.clear();
    FDescription.clear();
    FKeywords.clear();
}

bool THtmlParser::CanParseTags() const
{
    return FParseMethod == pmAll || FParseMethod == pmTagsOnly;
}

bool THtmlParser::CanParseText() const
{
    // Inside an open link, text is collected in every method, so pmTagsOnly still gathers link
    // text.
    return FParseMethod == pmAll || FParseMethod == pmTextOnly || FCurrentLink != nullptr;
}

bool THtmlParser::IsNonClosingTag(QStringView ATagText) const
{
    // An empty tag text counts as non-closing, which stops it from being pushed.
    if (ATagText.isEmpty()) {
        return true;
    }
    QStringView name = ATagText.left(NameLength(ATagText));
    // NameLength already stops at TAB, LF, CR and blank, so this trim only strips other control
    // characters.
    while (!name.isEmpty() && name.front().unicode() <= 32) {
        name = name.mid(1);
    }
    while (!name.isEmpty() && name.back().unicode() <= 32) {
        name.chop(1);
    }
    // Compared with folded ASCII case, so "BR" and "!DOCTYPE" match their lowercase entries.
    for (const QString& entry : FNonClosingTags) {
        if (SameText(entry, name)) {
            return true;
        }
    }
    return false;
}

THtmlTag* THtmlParser::AddTextTag(QStringView AText, THtmlTag* AOwner, int AInnerTextPos)
{
    const qsizetype start = PagePosition(AText);
    // Text tags have an empty name. When the text is a view of the page, only its range is stored;
    // otherwise it is copied.
    THtmlTag* tag = AddTag<THtmlTag>(QString(), start < 0 ? AText.toString() : QString(), AOwner);
    if (start >= 0) {
        tag->m_SourceStart = start;
        tag->m_SourceLength = AText.size();
    }
    if (FCurrentLink != nullptr) {
        FCurrentLink->FTags.Add(tag);
    }
    tag->FInnerTextPos = AInnerTextPos;
    THtmlTable* table = nullptr;
    THtmlTableRow* row = nullptr;
    // Looked up separately only to get the table and row for the cell event. The out-parameters
    // stay null when there is no current cell.
    THtmlTableCell* cell = CurrentCell(&table, &row);
    const bool added = AddToCurrentCell(tag);
    // Set before DoParseTag, so the ParseTag handler already sees the tag as text.
    tag->FIsText = true;
    DoParseTag(tag);
    if (added) {
        DoParseTableCellTag(table, row, cell, tag);
    }
    return tag;
}

THtmlTag* THtmlParser::ParseTag(QStringView ATagText, THtmlTag* AOwner, int ATagEnd, int ATagStart)
{
    // Reached with an empty text by "<>", which yields no tag.
    if (ATagText.isEmpty()) {
        return nullptr;
    }
    const qsizetype nameLength = NameLength(ATagText);
    // A tag text that stands in the page as it is, without line breaks, needs no copy.
    const bool hasBreaks = std::any_of(ATagText.begin(), ATagText.end(), [](QChar c) {
        return c == u'\r' || c == u'\n' || c == u'\t';
    });
    // A view into the page is stored as a range only when it holds no TAB, CR or LF; otherwise the
    // source is a copy with those characters removed.
    const qsizetype start = hasBreaks ? -1 : PagePosition(ATagText);
    const QString source = start < 0 ? RemoveTabsAndLineBreaks(ATagText) : QString();
    THtmlTag* tag = CreateTag(SharedName(ATagText.left(nameLength)), source, AOwner, ATagEnd + 2);
    if (start >= 0) {
        tag->m_SourceStart = start;
        tag->m_SourceLength = ATagText.size();
    }
    // Before the tag registers itself: a link never holds its own tag, but a link met
    // inside an open link goes into that one.
    if (FCurrentLink != nullptr) {
        FCurrentLink->FTags.Add(tag);
    }
    // The rest of the tag text goes to Process together with the 1-based position of its first
    // character.
    tag->Process(ATagText.mid(nameLength), ATagStart + int(nameLength));
    return tag;
}

// The dispatch on length narrows the case-insensitive comparisons. Both "td" and "th" make cells
// and both "frame" and "iframe" make frames, so "TD" yields a THtmlTableCell. Closing tags come
// through here too, so "</table>" becomes a THtmlTable marked closing.
THtmlTag* THtmlParser::CreateTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner,
                                 int AInnerTextPos)
{
    THtmlTag* tag = nullptr;
    const auto is = [&AName](QStringView name) { return SameText(AName, name); };
    switch (AName.size()) {
    case 1:
        if (is(u"a")) {
            tag = AddTag<THtmlLink>(AName, ATagSource, AOwner);
        }
        break;
    case 2:
        if (is(u"tr")) {
            tag = AddTag<THtmlTableRow>(AName, ATagSource, AOwner);
        } else if (is(u"td") || is(u"th")) {
            tag = AddTag<THtmlTableCell>(AName, ATagSource, AOwner);
        }
        break;
    case 3:
        if (is(u"img")) {
            tag = AddTag<THtmlImage>(AName, ATagSource, AOwner);
        }
        break;
    case 4:
        if (is(u"form")) {
            tag = AddTag<THtmlForm>(AName, ATagSource, AOwner);
        } else if (is(u"meta")) {
            tag = AddTag<THtmlMetaTag>(AName, ATagSource, AOwner);
        }
        break;
    case 5:
        if (is(u"frame")) {
            tag = AddTag<THtmlFrame>(AName, ATagSource, AOwner);
        } else if (is(u"table")) {
            tag = AddTag<THtmlTable>(AName, ATagSource, AOwner);
        }
        break;
    case 6:
        if (is(u"iframe")) {
            tag = AddTag<THtmlFrame>(AName, ATagSource, AOwner);
        }
        break;
    default:
        break;
    }
    if (tag == nullptr) {
        tag = AddTag<THtmlTag>(AName, ATagSource, AOwner);
    }
    tag->FInnerTextPos = AInnerTextPos;
    return tag;
}

THtmlTable* THtmlParser::TopTable() const
{
    // Null outside Parse, where the stack does not exist. Its entries are cast to tables.
    return FTableStack ? static_cast<THtmlTable*>(FTableStack->Top()) : nullptr;
}

// The last cell of the last row of the innermost open table. The out-parameters are written only
// on success, so callers must start them at nullptr.
THtmlTableCell* THtmlParser::CurrentCell(THtmlTable** ATable, THtmlTableRow** ARow) const
{
    THtmlTable* table = TopTable();
    if (table == nullptr || table->Rows().Count() == 0) {
        return nullptr;
    }
    auto* row = static_cast<THtmlTableRow*>(table->Rows().Last());
    if (row->Cells().Count() == 0) {
        return nullptr;
    }
    *ATable = table;
    *ARow = row;
    return static_cast<THtmlTableCell*>(row->Cells().Last());
}

bool THtmlParser::AddToCurrentCell(THtmlTag* ATag)
{
    THtmlTable* table = nullptr;
    THtmlTableRow* row = nullptr;
    THtmlTableCell* cell = CurrentCell(&table, &row);
    if (cell == nullptr) {
        return false;
    }
    cell->FTags.Add(ATag);
    return true;
}

void THtmlParser::ParseAttributes(THtmlTag* ATag, QStringView AText, int AStartPos)
{
    // A DOCTYPE in any case gets no attributes.
    if (SameText(ATag->Name(), u"!DOCTYPE")) {
        return;
    }
    // The attributes are read first and then added one by one, each with its event, into
    // room made for all of them: an attribute never moves once a handler has seen it. The
    // events come in the same order, and nothing else happens between them.
    std::vector<PendingAttribute> pending;
    pending.swap(m_PendingAttributes); // keeps its memory from tag to tag
    pending.clear();
    m_AttributeReader.Read(
        AText, AStartPos, [this, &pending](QStringView AName, QStringView AValue, int APos) {
            // The view lies in the page only when the reader returned it as a slice of a text that
            // is itself part of FHTML. A bare attribute's empty view is null, gives -1, and is
            // stored as an empty value.
            const qsizetype start = PagePosition(AValue);
            pending.push_back({SharedName(AName), start < 0 ? AValue.toString() : QString(), start,
                               AValue.size(), APos});
        });
    ATag->ReserveAttributes(ATag->AttributeCount() + int(pending.size()));
    for (const PendingAttribute& attribute : pending) {
        // m_ValueRange carries the range into AddAttribute. It is reset afterwards, so any other
        // call to AddAttribute stores its value as given.
        m_ValueRange = {attribute.valueStart, attribute.valueLength};
        AddAttribute(ATag, attribute.name, attribute.value, attribute.pos);
    }
    m_ValueRange = {-1, 0};
    pending.clear();
    m_PendingAttributes.swap(pending);
}

THtmlAttribute* THtmlParser::AddAttribute(THtmlTag* ATag, const QString& AName,
                                          const QString& AValue, int AInnerTextPos)
{
    THtmlAttribute attribute(AName, AValue);
    attribute.FInnerTextPos = AInnerTextPos;
    // The range is used only with an empty value, which is how the pending entry marks a value
    // left in the page.
    if (m_ValueRange.first >= 0 && AValue.isEmpty()) {
        attribute.m_ValueStart = m_ValueRange.first;
        attribute.m_ValueLength = m_ValueRange.second;
    }
    THtmlAttribute* added = ATag->AppendAttribute(std::move(attribute));
    // The attribute is already in the tag's list when its handler runs; HtmlDump relies on this to
    // find its index.
    DoParseAttribute(ATag, added);
    return added;
}

QString THtmlParser::SharedName(QStringView AName)
{
    // A small direct-mapped cache: a name that meets another in its slot takes the slot.
    constexpr qsizetype kLongestShared = 24;
    if (AName.isEmpty()) {
        return QString();
    }
    if (AName.size() > kLongestShared) {
        return AName.toString();
    }
    // The 32-bit FNV-1a hash over the UTF-16 units. Equal names land in the same slot, so they
    // share one QString while they hold it.
    std::uint32_t hash = 2166136261u;
    for (const QChar c : AName) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    QString& slot = m_SharedNames[hash % m_SharedNames.size()];
    // On a hash collision, the new name overwrites the slot and the old name is simply copied
    // again the next time it appears.
    if (QStringView(slot) != AName) {
        slot = AName.toString();
    }
    return slot;
}

void THtmlParser::AddFormControl(THtmlTag* AControl, THtmlTag* AOwner)
{
    // The owner chain never changes, so every tag knows the innermost form above it.
    THtmlForm* form = AOwner != nullptr ? AOwner->FormAtOrAbove() : nullptr;
    // A control outside any form is neither recorded nor announced.
    if (form != nullptr) {
        form->FControls.Add(AControl);
        DoParseFormControl(form, AControl);
    }
}

qsizetype THtmlParser::PagePosition(QStringView AText) const
{
    // Compares addresses to decide whether the view points into FHTML. For example, a view
    // starting 10 characters in returns 10. Any view that runs past the end, or a null view, gives
    // -1.
    const auto begin = reinterpret_cast<std::uintptr_t>(FHTML.constData());
    const auto end = reinterpret_cast<std::uintptr_t>(FHTML.constData() + FHTML.size());
    const auto text = reinterpret_cast<std::uintptr_t>(AText.data());
    if (text < begin || text + std::uintptr_t(AText.size()) * sizeof(QChar) > end) {
        return -1;
    }
    return qsizetype((text - begin) / sizeof(QChar));
}

QString THtmlParser::RemoveTabsAndLineBreaks(QStringView AText)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    // First counts the characters to keep, so the result is allocated once and filled in a second
    // pass.
    qsizetype kept = 0;
    for (const QChar c : AText) {
        kept += isBreak(c) ? 0 : 1;
    }
    // With nothing to remove, the text is simply copied.
    if (kept == AText.size()) {
        return AText.toString();
    }
    QString result(kept, Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : AText) {
        if (!isBreak(c)) {
            *out++ = c;
        }
    }
    return result;
}

void THtmlParser::FillDocumentInfo()
{
    const THtmlTag* title = FTags.TagByName(QStringLiteral("title"));
    // The title is taken only when the tag right after the title tag is text, so "<title></title>"
    // leaves it empty.
    if (title != nullptr && title->NextTag() != nullptr && title->NextTag()->IsText()) {
        FTitle = title->NextTag()->Text();
    }
    const auto metaContent = [this](const QString& word) {
        const THtmlTag* meta =
            FMetaTags.TagByAttributeName(QStringLiteral("meta"), QStringLiteral("name"), word);
        // Each text is the content attribute of the meta tag that TagByAttributeName finds with
        // the given name; it is empty when there is none.
        return meta != nullptr ? meta->AttributeValue(u"content") : QString();
    };
    FAuthor = metaContent(QStringLiteral("author"));
    FDescription = metaContent(QStringLiteral("description"));
    FKeywords = metaContent(QStringLiteral("keywords"));
}

void THtmlParser::InitLexems(TTagLexemChecker& AChecker)
{
    // The comment is the only lexem, so the clEnterTag and clLeaveTag results in Parse always
    // refer to "<!--" and "-->".
    AChecker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
}

void THtmlParser::InitNonClosingTags(QStringList& AList)
{
    // Because "select" and "textarea" are listed, they are never pushed, so tags written inside
    // them take the enclosing element as owner.
    AList << QStringLiteral("br") << QStringLiteral("input") << QStringLiteral("select")
          << QStringLiteral("textarea") << QStringLiteral("frame") << QStringLiteral("iframe")
          << QStringLiteral("img") << QStringLiteral("!doctype") << QStringLiteral("link");
}

void THtmlParser::DoParseTag(THtmlTag* ATag)
{
    // Every Do function fires its event only when a handler has been set; otherwise parsing goes
    // on silently.
    if (FOnParseTag) {
        FOnParseTag(this, ATag);
    }
}

void THtmlParser::DoParseAttribute(THtmlTag* ATag, THtmlAttribute* AAttribute)
{
    if (FOnParseAttribute) {
        FOnParseAttribute(this, ATag, AAttribute);
    }
}

void THtmlParser::DoParseForm(THtmlForm* AForm)
{
    if (FOnParseForm) {
        FOnParseForm(this, AForm);
    }
}

void THtmlParser::DoParseLink(THtmlLink* ALink)
{
    if (FOnParseLink) {
        FOnParseLink(this, ALink);
    }
}

void THtmlParser::DoParseFrame(THtmlFrame* AFrame)
{
    if (FOnParseFrame) {
        FOnParseFrame(this, AFrame);
    }
}

void THtmlParser::DoParseImage(THtmlImage* AImage)
{
    if (FOnParseImage) {
        FOnParseImage(this, AImage);
    }
}

void THtmlParser::DoParseFormControl(THtmlForm* AForm, THtmlTag* AControl)
{
    if (FOnParseFormControl) {
        FOnParseFormControl(this, AForm, AControl);
    }
}

void THtmlParser::DoParseTable(THtmlTable* ATable)
{
    if (FOnParseTable) {
        FOnParseTable(this, ATable);
    }
}

void THtmlParser::DoParseTableRow(THtmlTable* ATable, THtmlTableRow* ARow)
{
    if (FOnParseTableRow) {
        FOnParseTableRow(this, ATable, ARow);
    }
}

void THtmlParser::DoParseTableCell(THtmlTable* ATable, THtmlTableRow* ARow, THtmlTableCell* ACell)
{
    if (FOnParseTableCell) {
        FOnParseTableCell(this, ATable, ARow, ACell);
    }
}

void THtmlParser::DoParseTableCellTag(THtmlTable* ATable, THtmlTableRow* ARow,
                                      THtmlTableCell* ACell, THtmlTag* ATag)
{
    if (FOnParseTableCellTag) {
        FOnParseTableCellTag(this, ATable, ARow, ACell, ATag);
    }
}

void THtmlParser::DoParseMetaTag(THtmlMetaTag* ATag)
{
    if (FOnParseMetaTag) {
        FOnParseMetaTag(this, ATag);
    }
}
