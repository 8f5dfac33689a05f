/*
 * Scans the page once, character by character, and turns it into tag objects, text runs and, when
 * asked, end-tag objects. Parse drives a ScanState through the Scan* steps: '<' starts collecting
 * a tag, '>' hands the collected text to ParseTag or to the end-tag step, and characters between
 * tags become text tags. A stack of open elements supplies each new tag's owner, while a table
 * stack and FCurrentLink track the open table and link. Comment delimiters are recognised by a
 * lexeme checker fed every character. Each tag is made by CreateTag and chained to its predecessor
 * through NextTag; element tags then go through their own Process, and text tags go straight to
 * DoParseTag.
 */
#include "html/TclHtmlParser.h"

#include "html/HtmlText.h"
#include "html/TclCharKind.h"
#include "html/TclHtmlAttribute.h"
#include "html/TclHtmlAttributeReader.h"
#include "html/TclHtmlTags.h"
#include "html/TclTagLexemChecker.h"

using zorvane::html::LowerAscii;
using zorvane::html::SameText;

// Everything the scan keeps from one character to the next.
struct TclHtmlParser::ScanState
{
    // Open elements; the top becomes the owner of each new tag, and only an end tag matching the
    // top pops it.
    TclHtmlTagStack tagStack;
    // Fed every character, lower-cased, so it recognises the comment delimiters across loop steps.
    TclTagLexemChecker checker;
    // Text after '<' up to the current character, without the '/' of an end tag or a '/' just
    // before '>'.
    QString tagBuffer;
    // Text collected since the last tag, flushed as a text tag when the next '<' arrives.
    QString textBuffer;
    bool inTag = false;
    // Set by a '/' right after '<': the tag being read is an end tag.
    bool closing = false;
    bool inComment = false;
    // 0-based index of the '<' that opened the current tag; tagStart + 2 is the 1-based position
    // of the character after it.
    qsizetype tagStart = 0;
    const QChar* html = nullptr;
    qsizetype length = 0;

    /// The owner of the element on top of the tag stack, or nullptr.
    TclHtmlTag* TopOwner() const
    {
        const TclHtmlTag* top = tagStack.Top();
        return top != nullptr ? top->Owner() : nullptr;
    }
};

namespace {

// Counts the leading characters GetCharKind classes as ckOther; that prefix is taken as the tag
// name, and 0 means the text starts with another kind.
qsizetype NameLength(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && GetCharKind(text[n]) == ckOther) {
        ++n;
    }
    return n;
}

} // namespace

TclHtmlParser::TclHtmlParser(QObject* AOwner) : QObject(AOwner)
{
    // A virtual call from the constructor, so an override of InitNonClosingTags in a derived class
    // does not run here.
    InitNonClosingTags(FNonClosingTags);
}

TclHtmlParser::~TclHtmlParser() = default;

void TclHtmlParser::Parse(const QStringList& AHtml)
{
    // Every line, the last included, gets CR LF, so ["a","b"] becomes "a\r\nb\r\n" and all
    // positions refer to this joined text.
    QString text;
    for (const QString& line : AHtml) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    Parse(text);
}

void TclHtmlParser::Parse(const QString& AHtml)
{
    // Clearing first drops the last parse's tags even when AHtml is empty; in that case no
    // document info is filled.
    Clear();
    FHTML = AHtml;
    if (AHtml.isEmpty()) {
        return;
    }

    ScanState state;
    state.html = FHTML.constData();
    state.length = FHTML.size();
    FTableStack = std::make_unique<TclHtmlTagStack>();
    FCurrentLink = nullptr;
    // Unlike InitNonClosingTags, this virtual call happens on each parse with a fresh checker, so
    // overrides take effect.
    InitLexems(state.checker);

    // The table stack lives only while the scan runs, also when a handler raises.
    struct TableStackRelease
    {
        std::unique_ptr<TclHtmlTagStack>& stack;
        ~TableStackRelease() { stack.reset(); }
    } release{FTableStack};

    for (qsizetype i = 0; i < state.length; ++i) {
        const QChar c = state.html[i];
        // Every character goes through the checker whatever state the scan is in; only a completed
        // delimiter is acted on below.
        const TclCheckLexemResult lexem = state.checker.CheckLexems(LowerAscii(c));
        // An opening delimiter counts only outside a comment, a closing one only inside.
        if (lexem == clEnterTag && !state.inComment) {
            ScanCommentStart(state, i, c);
        } else if (lexem == clLeaveTag && state.inComment) {
            ScanCommentEnd(state, i);
        }
        // Comment text is skipped. The '>' ending a comment passes on because inComment was just
        // cleared, and ScanTagClose ignores it since inTag is already false.
        if (state.inComment) {
            continue;
        }
        switch (c.unicode()) {
        case u'/':
            ScanSlash(state, i, c);
            break;
        case u'<':
            ScanTagOpen(state, i);
            break;
        case u'>':
            ScanTagClose(state, i);
            break;
        // Any other character belongs to the open tag, else to text when text is being collected;
        // line breaks and tabs are kept here.
        default:
            if (state.inTag) {
                state.tagBuffer.append(c);
            } else if (CanParseText()) {
                state.textBuffer.append(c);
            }
            break;
        }
    }
    // Released before FillDocumentInfo so TopTable reports no table after the scan; the guard's
    // later reset then has nothing left.
    FTableStack.reset();
    FillDocumentInfo();
}

void TclHtmlParser::ScanCommentStart(ScanState& AState, qsizetype AIndex, QChar AChar)
{
    // The tag buffer holds "!--" now; the comment becomes a tag of that name in every
    // parse method and is never pushed.
    AState.tagBuffer.append(AChar);
    AState.inComment = true;
    // With "<!--" at indices 4 to 7, AIndex is 7 and ATagStart is 6, the 1-based position of '!';
    // the tag's inner-text position becomes 9, the character after the delimiter.
    ParseTag(AState.tagBuffer, AState.tagStack.Top(), int(AIndex), int(AState.tagStart + 2));
    // Cleared so the '>' of the comment end is not taken as the end of a tag.
    AState.inTag = false;
    AState.closing = false;
}

void TclHtmlParser::ScanCommentEnd(ScanState& AState, qsizetype AIndex)
{
    AState.inComment = false;
    if (FIncludeClosingTags) {
        // The buffer still holds the comment's opening text, since nothing is collected inside a
        // comment, and that becomes the closing tag's name. For "-->" at indices 20 to 22,
        // endLength is 3 and the position is 22 - 3 + 2 = 21, the first '-'.
        const auto endLength = AState.checker.EndLexems()[AState.checker.CheckedLexem()].size();
        TclHtmlTag* tag =
            CreateTag(AState.tagBuffer, QString(), AState.TopOwner(), int(AIndex - endLength + 2));
        tag->FIsClosingTag = true;
    }
}

void TclHtmlParser::ScanSlash(ScanState& AState, qsizetype AIndex, QChar AChar)
{
    // Outside a tag a slash is ordinary text.
    if (!AState.inTag) {
        if (CanParseText()) {
            AState.textBuffer.append(AChar);
        }
        return;
    }
    // AIndex - 1 exists because inTag means a '<' came before. A slash right after '<' marks an
    // end tag and is not kept.
    if (AState.html[AIndex - 1] == u'<') {
        AState.closing = true;
    } else if (AIndex + 1 < AState.length && AState.html[AIndex + 1] != u'>') {
        AState.tagBuffer.append(AChar);
    }
}

void TclHtmlParser::ScanTagOpen(ScanState& AState, qsizetype AIndex)
{
    // A '<' inside a tag is ignored, so "<a<b>" yields one tag whose text is "ab".
    if (AState.inTag) {
        return;
    }
    AState.tagBuffer.resize(0);
    AState.tagStart = AIndex;
    AState.inTag = true;
    if (CanParseText() && !AState.textBuffer.isEmpty()) {
        // The text took indices AIndex - size to AIndex - 1, so its 1-based start is AIndex - size
        // + 1: "ab" before a '<' at index 5 starts at 4.
        AddTextTag(AState.textBuffer, AState.tagStack.Top(),
                   int(AIndex - AState.textBuffer.size() + 1));
        // resize(0) keeps the buffer's memory; AddTextTag made its own copy.
        AState.textBuffer.resize(0);
    }
}

void TclHtmlParser::ScanTagClose(ScanState& AState, qsizetype AIndex)
{
    // A '>' outside any tag is dropped: it ends nothing and is not added to text.
    if (!AState.inTag) {
        return;
    }
    if (AState.closing) {
        ScanEndTagClose(AState, AIndex);
    } else {
        ScanStartTagClose(AState, AIndex);
    }
    // Reset in every case so the next '<' starts a fresh tag.
    AState.inTag = false;
    AState.closing = false;
    AState.tagBuffer.resize(0);
}

void TclHtmlParser::ScanEndTagClose(ScanState& AState, qsizetype AIndex)
{
    // An end tag closes only the element on top of the stack; a link ends at any "</a>".
    TclHtmlTag* owner = AState.TopOwner();
    const TclHtmlTag* top = AState.tagStack.Top();
    // The owner was taken before any pop, so the end tag sits at the level of the element it
    // closes. A name not matching the top, as </b> in "<b><i></b>", pops nothing and closes no
    // deeper element.
    if (top != nullptr && SameText(top->Name(), AState.tagBuffer)) {
        AState.tagStack.Pop();
        // The table stack is popped only when the matched top is a table, so nested tables leave
        // in reverse order.
        if (!FTableStack->IsEmpty() && SameText(AState.tagBuffer, u"table")) {
            FTableStack->Pop();
        }
    }
    if (SameText(AState.tagBuffer, u"a")) {
        FCurrentLink = nullptr;
    }
    // The position is that of the end tag's '<': for "</ab>" with '>' at index 14 it is 14 - 2 - 1
    // = 11, the 1-based position of index 10.
    if (FIncludeClosingTags) {
        TclHtmlTag* tag = CreateTag(AState.tagBuffer, QString(), owner,
                                    int(AIndex - AState.tagBuffer.size() - 1));
        tag->FIsClosingTag = true;
    }
}

void TclHtmlParser::ScanStartTagClose(ScanState& AState, qsizetype AIndex)
{
    // In text-only mode no element tag is made and nothing is pushed.
    if (!CanParseTags()) {
        return;
    }
    // The page, not the buffer, is checked, because ScanSlash never stores a slash that stands
    // just before '>'.
    const bool selfClosing = AState.html[AIndex - 1] == u'/';
    TclHtmlTag* owner = AState.tagStack.Top();
    const int tagEnd = int(AIndex);
    const int tagStart = int(AState.tagStart + 2);
    // Self-closing and non-closing tags are made but not pushed, so nothing after them is owned by
    // them; an empty buffer counts as non-closing and makes no tag.
    if (selfClosing || IsNonClosingTag(AState.tagBuffer)) {
        const TclHtmlTag* tag = ParseTag(AState.tagBuffer, owner, tagEnd, tagStart);
        if (tag != nullptr && SameText(tag->Name(), u"a")) {
            FCurrentLink = nullptr; // a link closed in its own tag has no content
        }
    } else if (TclHtmlTag* tag = ParseTag(AState.tagBuffer, owner, tagEnd, tagStart)) {
        AState.tagStack.Push(tag);
    }
}

void TclHtmlParser::Clear()
{
    // FHTML is not cleared here; Parse replaces it right after.
    FTags.Clear();
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FTables.Clear();
    FFrames.Clear();
    FMetaTags.Clear();
    FTitle.clear();
    FAuthor.clear();
    FDescription.clear();
    FKeywords.clear();
}

bool TclHtmlParser::CanParseTags() const
{
    return FParseMethod == pmAll || FParseMethod == pmTagsOnly;
}

bool TclHtmlParser::CanParseText() const
{
    // Inside an open link text is collected in any mode, so with the default pmTagsOnly a link's
    // caption still becomes text tags while other text is dropped.
    return FParseMethod == pmAll || FParseMethod == pmTextOnly || FCurrentLink != nullptr;
}

bool TclHtmlParser::IsNonClosingTag(QStringView ATagText) const
{
    // An empty tag text counts as non-closing, so it is never pushed.
    if (ATagText.isEmpty()) {
        return true;
    }
    // Only the name prefix counts, trimmed of characters up to U+0020 and compared ignoring case,
    // so "BR" matches "br".
    QStringView name = ATagText.left(NameLength(ATagText));
    while (!name.isEmpty() && name.front().unicode() <= 32) {
        name = name.mid(1);
    }
    while (!name.isEmpty() && name.back().unicode() <= 32) {
        name.chop(1);
    }
    for (const QString& entry : FNonClosingTags) {
        if (SameText(entry, name)) {
            return true;
        }
    }
    return false;
}

TclHtmlTag* TclHtmlParser::AddTextTag(const QString& AText, TclHtmlTag* AOwner, int AInnerTextPos)
{
    // A copy of exactly the text's size: the scan reuses its buffer.
    TclHtmlTag* tag = AddTag(std::make_unique<TclHtmlTag>(
        QString(), QString(AText.constData(), AText.size()), AOwner, this));
    // The text also goes into the open link's tags, so a link holds its caption.
    if (FCurrentLink != nullptr) {
        FCurrentLink->FTags.Add(tag);
    }
    tag->FInnerTextPos = AInnerTextPos;
    TclHtmlTable* table = nullptr;
    TclHtmlTableRow* row = nullptr;
    // Looked up here because AddToCurrentCell does not return the table, row and cell; both calls
    // find the same cell.
    TclHtmlTableCell* cell = CurrentCell(&table, &row);
    const bool added = AddToCurrentCell(tag);
    // IsText is set before DoParseTag so handlers can tell text tags apart; DoParseTableCellTag
    // follows only when the text landed in a cell.
    tag->FIsText = true;
    DoParseTag(tag);
    if (added) {
        DoParseTableCellTag(table, row, cell, tag);
    }
    return tag;
}

TclHtmlTag* TclHtmlParser::ParseTag(const QString& ATagText, TclHtmlTag* AOwner, int ATagEnd,
                                    int ATagStart)
{
    // Empty text makes no tag, so "<>" leaves nothing behind.
    if (ATagText.isEmpty()) {
        return nullptr;
    }
    const qsizetype nameLength = NameLength(ATagText);
    // The inner-text position ATagEnd + 2 is the 1-based position after the tag's last character:
    // a '>' at index 9 gives 11.
    TclHtmlTag* tag = CreateTag(QString(ATagText.constData(), nameLength),
                                RemoveTabsAndLineBreaks(ATagText), AOwner, ATagEnd + 2);
    // Before the tag registers itself: a link never holds its own tag, but a link met
    // inside an open link goes into that one.
    if (FCurrentLink != nullptr) {
        FCurrentLink->FTags.Add(tag);
    }
    // The rest after the name starts at ATagStart + nameLength: for "<img" with '<' at index 0,
    // ATagStart is 2 and the rest starts at 5, the character at index 4.
    tag->Process(QStringView(ATagText).mid(nameLength), ATagStart + int(nameLength));
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTag(const QString& AName, const QString& ATagSource,
                                     TclHtmlTag* AOwner, int AInnerTextPos)
{
    std::unique_ptr<TclHtmlTag> tag;
    // Names compare ignoring case; switching on length first limits comparisons to the names of
    // that size.
    const auto is = [&AName](QStringView name) { return SameText(AName, name); };
    switch (AName.size()) {
    case 1:
        if (is(u"a")) {
            tag = std::make_unique<TclHtmlLink>(AName, ATagSource, AOwner, this);
        }
        break;
    case 2:
        if (is(u"tr")) {
            tag = std::make_unique<TclHtmlTableRow>(AName, ATagSource, AOwner, this);
        } else if (is(u"td") || is(u"th")) {
            tag = std::make_unique<TclHtmlTableCell>(AName, ATagSource, AOwner, this);
        }
        break;
    case 3:
        if (is(u"img")) {
            tag = std::make_unique<TclHtmlImage>(AName, ATagSource, AOwner, this);
        }
        break;
    case 4:
        if (is(u"form")) {
            tag = std::make_unique<TclHtmlForm>(AName, ATagSource, AOwner, this);
        } else if (is(u"meta")) {
            tag = std::make_unique<TclHtmlMetaTag>(AName, ATagSource, AOwner, this);
        }
        break;
    case 5:
        if (is(u"frame")) {
            tag = std::make_unique<TclHtmlFrame>(AName, ATagSource, AOwner, this);
        } else if (is(u"table")) {
            tag = std::make_unique<TclHtmlTable>(AName, ATagSource, AOwner, this);
        }
        break;
    case 6:
        if (is(u"iframe")) {
            tag = std::make_unique<TclHtmlFrame>(AName, ATagSource, AOwner, this);
        }
        break;
    default:
        break;
    }
    // Any other name, an empty one included, gets the plain tag class.
    if (!tag) {
        tag = std::make_unique<TclHtmlTag>(AName, ATagSource, AOwner, this);
    }
    TclHtmlTag* added = AddTag(std::move(tag));
    added->FInnerTextPos = AInnerTextPos;
    return added;
}

TclHtmlTag* TclHtmlParser::AddTag(std::unique_ptr<TclHtmlTag> ATag)
{
    // The previous last tag is linked before the add, so NextTag runs in document order through
    // text, element and end tags alike.
    if (TclHtmlTag* last = FTags.Last()) {
        last->FNextTag = ATag.get();
    }
    return FTags.Add(std::move(ATag));
}

TclHtmlTable* TclHtmlParser::TopTable() const
{
    // Null outside a parse because Parse resets the stack; the cast treats the top as a table.
    return FTableStack ? static_cast<TclHtmlTable*>(FTableStack->Top()) : nullptr;
}

TclHtmlTableCell* TclHtmlParser::CurrentCell(TclHtmlTable** ATable, TclHtmlTableRow** ARow) const
{
    TclHtmlTable* table = TopTable();
    // Out-parameters are written only when a cell is found, so callers set them to nullptr first;
    // no table, no row or an empty last row gives nullptr.
    if (table == nullptr || table->Rows().Count() == 0) {
        return nullptr;
    }
    auto* row = static_cast<TclHtmlTableRow*>(table->Rows().Last());
    if (row->Cells().Count() == 0) {
        return nullptr;
    }
    *ATable = table;
    *ARow = row;
    return static_cast<TclHtmlTableCell*>(row->Cells().Last());
}

bool TclHtmlParser::AddToCurrentCell(TclHtmlTag* ATag)
{
    TclHtmlTable* table = nullptr;
    TclHtmlTableRow* row = nullptr;
    TclHtmlTableCell* cell = CurrentCell(&table, &row);
    if (cell == nullptr) {
        return false;
    }
    cell->FTags.Add(ATag);
    return true;
}

void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, QStringView AText, int AStartPos)
{
    // The words of a !DOCTYPE, matched ignoring case, are not read as attributes.
    if (SameText(ATag->Name(), u"!DOCTYPE")) {
        return;
    }
    // Each attribute is added as soon as the reader finds it, so DoParseAttribute fires in source
    // order.
    TclHtmlAttributeReader::Read(
        AText, AStartPos, [this, ATag](const QString& AName, const QString& AValue, int APos) {
            AddAttribute(ATag, AName, AValue, APos);
        });
}

TclHtmlAttribute* TclHtmlParser::AddAttribute(TclHtmlTag* ATag, const QString& AName,
                                              const QString& AValue, int AInnerTextPos)
{
    // Name and value are copied into fresh strings of their own size.
    auto attribute = std::make_unique<TclHtmlAttribute>(QString(AName.constData(), AName.size()),
                                                        QString(AValue.constData(), AValue.size()));
    attribute->FInnerTextPos = AInnerTextPos;
    TclHtmlAttribute* added = ATag->AppendAttribute(std::move(attribute));
    // The handler sees the attribute already appended to its tag.
    DoParseAttribute(ATag, added);
    return added;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AOwner)
{
    // The owner chain never changes, so every tag knows the innermost form above it.
    TclHtmlForm* form = AOwner != nullptr ? AOwner->FormAtOrAbove() : nullptr;
    // A control with no form above it is neither recorded nor reported.
    if (form != nullptr) {
        form->FControls.Add(AControl);
        DoParseFormControl(form, AControl);
    }
}

QString TclHtmlParser::RemoveTabsAndLineBreaks(QStringView AText)
{
    QString result;
    // Only CR, LF and tab are dropped, so "a\r\n b" gives "a b"; squeeze returns the capacity
    // reserved for removed characters.
    result.reserve(AText.size());
    for (const QChar c : AText) {
        if (c != u'\r' && c != u'\n' && c != u'\t') {
            result.append(c);
        }
    }
    result.squeeze();
    return result;
}

void TclHtmlParser::FillDocumentInfo()
{
    // The title is the text tag directly after the title tag; "<title></title>", or a title whose
    // text was not collected in pmTagsOnly, leaves it empty.
    const TclHtmlTag* title = FTags.TagByName(QStringLiteral("title"));
    if (title != nullptr && title->NextTag() != nullptr && title->NextTag()->IsText()) {
        FTitle = title->NextTag()->Text();
    }
    // No matching meta tag gives an empty string.
    const auto metaContent = [this](const QString& word) {
        const TclHtmlTag* meta =
            FMetaTags.TagByAttributeName(QStringLiteral("meta"), QStringLiteral("name"), word);
        return meta != nullptr ? meta->AttributeValue(u"content") : QString();
    };
    FAuthor = metaContent(QStringLiteral("author"));
    FDescription = metaContent(QStringLiteral("description"));
    FKeywords = metaContent(QStringLiteral("keywords"));
}

void TclHtmlParser::InitLexems(TclTagLexemChecker& AChecker)
{
    // Characters reach the checker lower-cased by LowerAscii, so any delimiter containing letters
    // must be registered in lower case.
    AChecker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
}

void TclHtmlParser::InitNonClosingTags(QStringList& AList)
{
    // Matched ignoring case, so "!doctype" covers "!DOCTYPE"; select and textarea are listed, so
    // their content is not owned by them.
    AList << QStringLiteral("br") << QStringLiteral("input") << QStringLiteral("select")
          << QStringLiteral("textarea") << QStringLiteral("frame") << QStringLiteral("iframe")
          << QStringLiteral("img") << QStringLiteral("!doctype") << QStringLiteral("link");
}

void TclHtmlParser::DoParseTag(TclHtmlTag* ATag)
{
    if (FOnParseTag) {
        FOnParseTag(this, ATag);
    }
}

void TclHtmlParser::DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* AAttribute)
{
    if (FOnParseAttribute) {
        FOnParseAttribute(this, ATag, AAttribute);
    }
}

void TclHtmlParser::DoParseForm(TclHtmlForm* AForm)
{
    if (FOnParseForm) {
        FOnParseForm(this, AForm);
    }
}

void TclHtmlParser::DoParseLink(TclHtmlLink* ALink)
{
    if (FOnParseLink) {
        FOnParseLink(this, ALink);
    }
}

void TclHtmlParser::DoParseFrame(TclHtmlFrame* AFrame)
{
    if (FOnParseFrame) {
        FOnParseFrame(this, AFrame);
    }
}

void TclHtmlParser::DoParseImage(TclHtmlImage* AImage)
{
    if (FOnParseImage) {
        FOnParseImage(this, AImage);
    }
}

void TclHtmlParser::DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl)
{
    if (FOnParseFormControl) {
        FOnParseFormControl(this, AForm, AControl);
    }
}

void TclHtmlParser::DoParseTable(TclHtmlTable* ATable)
{
    if (FOnParseTable) {
        FOnParseTable(this, ATable);
    }
}

void TclHtmlParser::DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow)
{
    if (FOnParseTableRow) {
        FOnParseTableRow(this, ATable, ARow);
    }
}

void TclHtmlParser::DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                     TclHtmlTableCell* ACell)
{
    if (FOnParseTableCell) {
        FOnParseTableCell(this, ATable, ARow, ACell);
    }
}

void TclHtmlParser::DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                        TclHtmlTableCell* ACell, TclHtmlTag* ATag)
{
    // Reached from AddTextTag only for text placed in a cell, after DoParseTag for that text.
    if (FOnParseTableCellTag) {
        FOnParseTableCellTag(this, ATable, ARow, ACell, ATag);
    }
}

void TclHtmlParser::DoParseMetaTag(TclHtmlMetaTag* ATag)
{
    if (FOnParseMetaTag) {
        FOnParseMetaTag(this, ATag);
    }
}
