#pragma once

// A tolerant one-pass HTML reader: turns a page into tag objects in document order, keeps
// typed lists of forms, links, images, frames, meta tags and tables (with rows, cells and
// the tags inside each cell), and reports every item through events while it reads.
// Malformed markup is never rejected; character references are not decoded.

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "html/TclHtmlAttributeReader.h"
#include "html/TclHtmlTagList.h"
#include "html/TclHtmlTagStack.h"

class TclHtmlAttribute;
class TclTagLexemChecker;

enum TclHtmlParseMethod
{
    pmAll,
    pmTagsOnly,
    pmTextOnly
};

class TclHtmlParser;

using TclOnParseTag = std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag)>;
using TclOnParseAttribute =
    std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag, TclHtmlAttribute* Attribute)>;
using TclOnParseForm = std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm)>;
using TclOnParseFormControl =
    std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm, TclHtmlTag* AControl)>;
using TclOnParseLink = std::function<void(TclHtmlParser* Sender, TclHtmlLink* ALink)>;
using TclOnParseImage = std::function<void(TclHtmlParser* Sender, TclHtmlImage* AImage)>;
using TclOnParseTable = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable)>;
using TclOnParseTableRow =
    std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow)>;
using TclOnParseTableCell = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable,
                                               TclHtmlTableRow* ARow, TclHtmlTableCell* ACell)>;
using TclOnParseTableCellTag =
    std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                       TclHtmlTableCell* ACell, TclHtmlTag* ATag)>;
using TclOnParseFrame = std::function<void(TclHtmlParser* Sender, TclHtmlFrame* AFrame)>;
using TclOnParseMetaTag = std::function<void(TclHtmlParser* Sender, TclHtmlMetaTag* ATag)>;

class TclHtmlParser : public QObject
{
    Q_OBJECT

public:
    /// An owner, when given, destroys the parser with itself.
    explicit TclHtmlParser(QObject* AOwner = nullptr);
    ~TclHtmlParser() override;

    /// Clears, then reads AHtml. An exception from an event handler ends the parse and
    /// reaches the caller; what was made up to then stays in the lists.
    void Parse(const QString& AHtml);
    /// Parses every line of AHtml followed by CR LF.
    void Parse(const QStringList& AHtml);
    /// Destroys every tag of the last parse and empties all lists and document texts.
    virtual void Clear();

    /// Every tag of the last parse in document order; owns them.
    const TclHtmlTagList& Tags() const { return FTags; }
    const TclHtmlFormList& Forms() const { return FForms; }
    const TclHtmlLinkList& Links() const { return FLinks; }
    const TclHtmlImageList& Images() const { return FImages; }
    /// Tables in document order, an outer table before the tables inside it.
    const TclHtmlTableList& Tables() const { return FTables; }
    const TclHtmlFrameList& Frames() const { return FFrames; }
    const TclHtmlMetaTagList& MetaTags() const { return FMetaTags; }
    const QString& Title() const { return FTitle; }
    const QString& Author() const { return FAuthor; }
    const QString& Description() const { return FDescription; }
    const QString& Keywords() const { return FKeywords; }
    /// The text given to the last parse; every position refers to it (1-based, UTF-16).
    const QString& HTML() const { return FHTML; }
    /// Names of the tags that never become the owner of what follows them.
    const QStringList& NonClosingTags() const { return FNonClosingTags; }

    TclHtmlParseMethod ParseMethod() const { return FParseMethod; }
    void SetParseMethod(TclHtmlParseMethod AValue) { FParseMethod = AValue; }
    /// Record end tags and comment ends as tag objects.
    bool IncludeClosingTags() const { return FIncludeClosingTags; }
    void SetIncludeClosingTags(bool AValue) { FIncludeClosingTags = AValue; }

    const TclOnParseForm& OnParseForm() const { return FOnParseForm; }
    void SetOnParseForm(TclOnParseForm AValue) { FOnParseForm = std::move(AValue); }
    const TclOnParseFormControl& OnParseFormControl() const { return FOnParseFormControl; }
    void SetOnParseFormControl(TclOnParseFormControl AValue)
    {
        FOnParseFormControl = std::move(AValue);
    }
    const TclOnParseLink& OnParseLink() const { return FOnParseLink; }
    void SetOnParseLink(TclOnParseLink AValue) { FOnParseLink = std::move(AValue); }
    const TclOnParseImage& OnParseImage() const { return FOnParseImage; }
    void SetOnParseImage(TclOnParseImage AValue) { FOnParseImage = std::move(AValue); }
    const TclOnParseAttribute& OnParseAttribute() const { return FOnParseAttribute; }
    void SetOnParseAttribute(TclOnParseAttribute AValue) { FOnParseAttribute = std::move(AValue); }
    const TclOnParseTag& OnParseTag() const { return FOnParseTag; }
    void SetOnParseTag(TclOnParseTag AValue) { FOnParseTag = std::move(AValue); }
    const TclOnParseTable& OnParseTable() const { return FOnParseTable; }
    void SetOnParseTable(TclOnParseTable AValue) { FOnParseTable = std::move(AValue); }
    const TclOnParseTableCell& OnParseTableCell() const { return FOnParseTableCell; }
    void SetOnParseTableCell(TclOnParseTableCell AValue) { FOnParseTableCell = std::move(AValue); }
    const TclOnParseTableCellTag& OnParseTableCellTag() const { return FOnParseTableCellTag; }
    void SetOnParseTableCellTag(TclOnParseTableCellTag AValue)
    {
        FOnParseTableCellTag = std::move(AValue);
    }
    const TclOnParseTableRow& OnParseTableRow() const { return FOnParseTableRow; }
    void SetOnParseTableRow(TclOnParseTableRow AValue) { FOnParseTableRow = std::move(AValue); }
    const TclOnParseFrame& OnParseFrame() const { return FOnParseFrame; }
    void SetOnParseFrame(TclOnParseFrame AValue) { FOnParseFrame = std::move(AValue); }
    const TclOnParseMetaTag& OnParseMetaTag() const { return FOnParseMetaTag; }
    void SetOnParseMetaTag(TclOnParseMetaTag AValue) { FOnParseMetaTag = std::move(AValue); }

protected:
    // Event dispatch: each calls its handler when one is set.
    virtual void DoParseTag(TclHtmlTag* ATag);
    virtual void DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* AAttribute);
    virtual void DoParseForm(TclHtmlForm* AForm);
    virtual void DoParseLink(TclHtmlLink* ALink);
    virtual void DoParseFrame(TclHtmlFrame* AFrame);
    virtual void DoParseImage(TclHtmlImage* AImage);
    virtual void DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl);
    virtual void DoParseTable(TclHtmlTable* ATable);
    virtual void DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow);
    virtual void DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                  TclHtmlTableCell* ACell);
    virtual void DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                     TclHtmlTableCell* ACell, TclHtmlTag* ATag);
    virtual void DoParseMetaTag(TclHtmlMetaTag* ATag);

    /// Records a run of text as a text tag (AInnerTextPos: its first character).
    virtual TclHtmlTag* AddTextTag(QStringView AText, TclHtmlTag* AOwner, int AInnerTextPos);
    /// Makes the element tag of ATagText and processes it; nullptr for an empty text.
    /// ATagEnd: 0-based index of the character that ends the tag; ATagStart: 1-based
    /// position of the first character after its opening angle bracket.
    virtual TclHtmlTag* ParseTag(QStringView ATagText, TclHtmlTag* AOwner, int ATagEnd,
                                 int ATagStart);
    /// Makes a tag of the class its name calls for and appends it to Tags; fires nothing.
    virtual TclHtmlTag* CreateTag(const QString& AName, const QString& ATagSource,
                                  TclHtmlTag* AOwner, int AInnerTextPos);
    /// Reads the attributes of ATag from AText, whose first character is at AStartPos.
    virtual void ParseAttributes(TclHtmlTag* ATag, QStringView AText, int AStartPos);
    /// Registers the comment delimiters.
    virtual void InitLexems(TclTagLexemChecker& AChecker);
    /// Fills the names of the tags that are never pushed on the tag stack.
    virtual void InitNonClosingTags(QStringList& AList);

private:
    friend class TclHtmlTag;
    friend class TclHtmlForm;
    friend class TclHtmlLink;
    friend class TclHtmlFrame;
    friend class TclHtmlImage;
    friend class TclHtmlTable;
    friend class TclHtmlTableRow;
    friend class TclHtmlTableCell;
    friend class TclHtmlMetaTag;

    struct ScanState;
    struct PendingAttribute;

    bool CanParseTags() const;
    bool CanParseText() const;
    bool IsNonClosingTag(QStringView ATagText) const;
    /// Makes a tag of class T in Tags, after the tag that was last (its NextTag).
    template <class T>
    T* AddTag(const QString& AName, const QString& ATagSource, TclHtmlTag* AOwner);
    bool AddToCurrentCell(TclHtmlTag* ATag);
    TclHtmlAttribute* AddAttribute(TclHtmlTag* ATag, const QString& AName, const QString& AValue,
                                   int AInnerTextPos);
    /// The text as a string, shared with earlier tags of this parse that used the same
    /// (short) name, so that repeated tag and attribute names cost no new memory.
    QString SharedName(QStringView AName);
    void AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AOwner);
    static QString RemoveTabsAndLineBreaks(QStringView AText);
    /// The index in HTML of AText's first character when AText lies inside HTML, else -1.
    qsizetype PagePosition(QStringView AText) const;
    void FillDocumentInfo();
    /// The innermost open table, or nullptr (also outside a parse).
    TclHtmlTable* TopTable() const;
    /// The innermost open table, its last row and that row's last cell, when all exist.
    TclHtmlTableCell* CurrentCell(TclHtmlTable** ATable, TclHtmlTableRow** ARow) const;

    // One small step of the scan per kind of character.
    void ScanCommentStart(ScanState& AState, qsizetype AIndex);
    void ScanCommentEnd(ScanState& AState, qsizetype AIndex);
    void ScanSlash(ScanState& AState, qsizetype AIndex);
    void ScanTagOpen(ScanState& AState, qsizetype AIndex);
    void ScanTagClose(ScanState& AState, qsizetype AIndex);
    void ScanEndTagClose(ScanState& AState, qsizetype AIndex);
    void ScanStartTagClose(ScanState& AState, qsizetype AIndex);

    TclHtmlTagList FTags{true};
    TclHtmlFormList FForms;
    TclHtmlLinkList FLinks;
    TclHtmlImageList FImages;
    TclHtmlFrameList FFrames;
    TclHtmlTableList FTables;
    TclHtmlMetaTagList FMetaTags;
    QString FKeywords;
    QString FDescription;
    QString FAuthor;
    QString FTitle;
    TclHtmlParseMethod FParseMethod = pmTagsOnly;
    bool FIncludeClosingTags = false;
    std::unique_ptr<TclHtmlTagStack> FTableStack;
    TclHtmlLink* FCurrentLink = nullptr;
    QStringList FNonClosingTags;
    TclOnParseForm FOnParseForm;
    TclOnParseFormControl FOnParseFormControl;
    TclOnParseLink FOnParseLink;
    TclOnParseImage FOnParseImage;
    TclOnParseAttribute FOnParseAttribute;
    TclOnParseTag FOnParseTag;
    TclOnParseTable FOnParseTable;
    TclOnParseTableCell FOnParseTableCell;
    TclOnParseTableCellTag FOnParseTableCellTag;
    TclOnParseTableRow FOnParseTableRow;
    TclOnParseFrame FOnParseFrame;
    TclOnParseMetaTag FOnParseMetaTag;
    QString FHTML;

    std::vector<QString> m_SharedNames = std::vector<QString>(512);
    TclHtmlAttributeReader m_AttributeReader;
    std::vector<PendingAttribute> m_PendingAttributes;
    // Where the value of the attribute being added stands in HTML; start -1 when it has a
    // copy of its own.
    std::pair<qsizetype, qsizetype> m_ValueRange{-1, 0};
};
