// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "core/html/THtmlAttributeReader.h"
#include "core/html/THtmlTagList.h"
#include "core/html/THtmlTagStack.h"

class THtmlAttribute;
class TTagLexemChecker;

enum THtmlParseMethod
{
    pmAll,
    pmTagsOnly,
    pmTextOnly
};

class THtmlParser;

using TOnParseTag = std::function<void(THtmlParser* Sender, THtmlTag* ATag)>;
using TOnParseAttribute =
    std::function<void(THtmlParser* Sender, THtmlTag* ATag, THtmlAttribute* Attribute)>;
using TOnParseForm = std::function<void(THtmlParser* Sender, THtmlForm* AForm)>;
using TOnParseFormControl =
    std::function<void(THtmlParser* Sender, THtmlForm* AForm, THtmlTag* AControl)>;
using TOnParseLink = std::function<void(THtmlParser* Sender, THtmlLink* ALink)>;
using TOnParseImage = std::function<void(THtmlParser* Sender, THtmlImage* AImage)>;
using TOnParseTable = std::function<void(THtmlParser* Sender, THtmlTable* ATable)>;
using TOnParseTableRow =
    std::function<void(THtmlParser* Sender, THtmlTable* ATable, THtmlTableRow* ARow)>;
using TOnParseTableCell = std::function<void(THtmlParser* Sender, THtmlTable* ATable,
                                             THtmlTableRow* ARow, THtmlTableCell* ACell)>;
using TOnParseTableCellTag =
    std::function<void(THtmlParser* Sender, THtmlTable* ATable, THtmlTableRow* ARow,
                       THtmlTableCell* ACell, THtmlTag* ATag)>;
using TOnParseFrame = std::function<void(THtmlParser* Sender, THtmlFrame* AFrame)>;
using TOnParseMetaTag = std::function<void(THtmlParser* Sender, THtmlMetaTag* ATag)>;

class THtmlParser : public QObject
{
    Q_OBJECT

public:
    /// An owner, when given, destroys the parser with itself.
    explicit THtmlParser(QObject* AOwner = nullptr);
    ~THtmlParser() override;

    /// Clears, then reads AHtml. An exception from an event handler ends the parse and
    /// reaches the caller; what was made up to then stays in the lists.
    void Parse(const QString& AHtml);
    /// Parses every line of AHtml followed by CR LF.
    void Parse(const QStringList& AHtml);
    /// Destroys every tag of the last parse and empties all lists and document texts.
    virtual void Clear();

    /// Every tag of the last parse in document order; owns them.
    const THtmlTagList& Tags() const { return FTags; }
    const THtmlFormList& Forms() const { return FForms; }
    const THtmlLinkList& Links() const { return FLinks; }
    const THtmlImageList& Images() const { return FImages; }
    /// Tables in document order, an outer table before the tables inside it.
    const THtmlTableList& Tables() const { return FTables; }
    const THtmlFrameList& Frames() const { return FFrames; }
    const THtmlMetaTagList& MetaTags() const { return FMetaTags; }
    const QString& Title() const { return FTitle; }
    const QString& Author() const { return FAuthor; }
    const QString& Description() const { return FDescription; }
    const QString& Keywords() const { return FKeywords; }
    /// The text given to the last parse; every position refers to it (1-based, UTF-16).
    const QString& HTML() const { return FHTML; }
    /// Names of the tags that never become the owner of what follows them.
    const QStringList& NonClosingTags() const { return FNonClosingTags; }

    THtmlParseMethod ParseMethod() const { return FParseMethod; }
    void SetParseMethod(THtmlParseMethod AValue) { FParseMethod = AValue; }
    /// Record end tags and comment ends as tag objects.
    bool IncludeClosingTags() const { return FIncludeClosingTags; }
    void SetIncludeClosingTags(bool AValue) { FIncludeClosingTags = AValue; }

    const TOnParseForm& OnParseForm() const { return FOnParseForm; }
    void SetOnParseForm(TOnParseForm AValue) { FOnParseForm = std::move(AValue); }
    const TOnParseFormControl& OnParseFormControl() const { return FOnParseFormControl; }
    void SetOnParseFormControl(TOnParseFormControl AValue)
    {
        FOnParseFormControl = std::move(AValue);
    }
    const TOnParseLink& OnParseLink() const { return FOnParseLink; }
    void SetOnParseLink(TOnParseLink AValue) { FOnParseLink = std::move(AValue); }
    const TOnParseImage& OnParseImage() const { return FOnParseImage; }
    void SetOnParseImage(TOnParseImage AValue) { FOnParseImage = std::move(AValue); }
    const TOnParseAttribute& OnParseAttribute() const { return FOnParseAttribute; }
    void SetOnParseAttribute(TOnParseAttribute AValue) { FOnParseAttribute = std::move(AValue); }
    const TOnParseTag& OnParseTag() const { return FOnParseTag; }
    void SetOnParseTag(TOnParseTag AValue) { FOnParseTag = std::move(AValue); }
    const TOnParseTable& OnParseTable() const { return FOnParseTable; }
    void SetOnParseTable(TOnParseTable AValue) { FOnParseTable = std::move(AValue); }
    const TOnParseTableCell& OnParseTableCell() const { return FOnParseTableCell; }
    void SetOnParseTableCell(TOnParseTableCell AValue) { FOnParseTableCell = std::move(AValue); }
    const TOnParseTableCellTag& OnParseTableCellTag() const { return FOnParseTableCellTag; }
    void SetOnParseTableCellTag(TOnParseTableCellTag AValue)
    {
        FOnParseTableCellTag = std::move(AValue);
    }
    const TOnParseTableRow& OnParseTableRow() const { return FOnParseTableRow; }
    void SetOnParseTableRow(TOnParseTableRow AValue) { FOnParseTableRow = std::move(AValue); }
    const TOnParseFrame& OnParseFrame() const { return FOnParseFrame; }
    void SetOnParseFrame(TOnParseFrame AValue) { FOnParseFrame = std::move(AValue); }
    const TOnParseMetaTag& OnParseMetaTag() const { return FOnParseMetaTag; }
    void SetOnParseMetaTag(TOnParseMetaTag AValue) { FOnParseMetaTag = std::move(AValue); }

protected:
    // Event dispatch: each calls its handler when one is set.
    virtual void DoParseTag(THtmlTag* ATag);
    virtual void DoParseAttribute(THtmlTag* ATag, THtmlAttribute* AAttribute);
    virtual void DoParseForm(THtmlForm* AForm);
    virtual void DoParseLink(THtmlLink* ALink);
    virtual void DoParseFrame(THtmlFrame* AFrame);
    virtual void DoParseImage(THtmlImage* AImage);
    virtual void DoParseFormControl(THtmlForm* AForm, THtmlTag* AControl);
    virtual void DoParseTable(THtmlTable* ATable);
    virtual void DoParseTableRow(THtmlTable* ATable, THtmlTableRow* ARow);
    virtual void DoParseTableCell(THtmlTable* ATable, THtmlTableRow* ARow, THtmlTableCell* ACell);
    virtual void DoParseTableCellTag(THtmlTable* ATable, THtmlTableRow* ARow, THtmlTableCell* ACell,
                                     THtmlTag* ATag);
    virtual void DoParseMetaTag(THtmlMetaTag* ATag);

    /// Records a run of text as a text tag (AInnerTextPos: its first character).
    virtual THtmlTag* AddTextTag(QStringView AText, THtmlTag* AOwner, int AInnerTextPos);
    /// Makes the element tag of ATagText and processes it; nullptr for an empty text.
    /// ATagEnd: 0-based index of the character that ends the tag; ATagStart: 1-based
    /// position of the first character after its opening angle bracket.
    virtual THtmlTag* ParseTag(QStringView ATagText, THtmlTag* AOwner, int ATagEnd, int ATagStart);
    /// Makes a tag of the class its name calls for and appends it to Tags; fires nothing.
    virtual THtmlTag* CreateTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner,
                                int AInnerTextPos);
    /// Reads the attributes of ATag from AText, whose first character is at AStartPos.
    virtual void ParseAttributes(THtmlTag* ATag, QStringView AText, int AStartPos);
    /// Registers the comment delimiters.
    virtual void InitLexems(TTagLexemChecker& AChecker);
    /// Fills the names of the tags that are never pushed on the tag stack.
    virtual void InitNonClosingTags(QStringList& AList);

private:
    friend class THtmlTag;
    friend class THtmlForm;
    friend class THtmlLink;
    friend class THtmlFrame;
    friend class THtmlImage;
    friend class THtmlTable;
    friend class THtmlTableRow;
    friend class THtmlTableCell;
    friend class THtmlMetaTag;

    struct ScanState;
    struct PendingAttribute;

    bool CanParseTags() const;
    bool CanParseText() const;
    bool IsNonClosingTag(QStringView ATagText) const;
    /// Makes a tag of class T in Tags, after the tag that was last (its NextTag).
    template <class T> T* AddTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner);
    bool AddToCurrentCell(THtmlTag* ATag);
    THtmlAttribute* AddAttribute(THtmlTag* ATag, const QString& AName, const QString& AValue,
                                 int AInnerTextPos);
    /// The text as a string, shared with earlier tags of this parse that used the same
    /// (short) name, so that repeated tag and attribute names cost no new memory.
    QString SharedName(QStringView AName);
    void AddFormControl(THtmlTag* AControl, THtmlTag* AOwner);
    static QString RemoveTabsAndLineBreaks(QStringView AText);
    /// The index in HTML of AText's first character when AText lies inside HTML, else -1.
    qsizetype PagePosition(QStringView AText) const;
    void FillDocumentInfo();
    /// The innermost open table, or nullptr (also outside a parse).
    THtmlTable* TopTable() const;
    /// The innermost open table, its last row and that row's last cell, when all exist.
    THtmlTableCell* CurrentCell(THtmlTable** ATable, THtmlTableRow** ARow) const;

    // One small step of the scan per kind of character.
    void ScanCommentStart(ScanState& AState, qsizetype AIndex);
    void ScanCommentEnd(ScanState& AState, qsizetype AIndex);
    void ScanSlash(ScanState& AState, qsizetype AIndex);
    void ScanTagOpen(ScanState& AState, qsizetype AIndex);
    void ScanTagClose(ScanState& AState, qsizetype AIndex);
    void ScanEndTagClose(ScanState& AState, qsizetype AIndex);
    void ScanStartTagClose(ScanState& AState, qsizetype AIndex);

    THtmlTagList FTags{true};
    THtmlFormList FForms;
    THtmlLinkList FLinks;
    THtmlImageList FImages;
    THtmlFrameList FFrames;
    THtmlTableList FTables;
    THtmlMetaTagList FMetaTags;
    QString FKeywords;
    QString FDescription;
    QString FAuthor;
    QString FTitle;
    THtmlParseMethod FParseMethod = pmTagsOnly;
    bool FIncludeClosingTags = false;
    std::unique_ptr<THtmlTagStack> FTableStack;
    THtmlLink* FCurrentLink = nullptr;
    QStringList FNonClosingTags;
    TOnParseForm FOnParseForm;
    TOnParseFormControl FOnParseFormControl;
    TOnParseLink FOnParseLink;
    TOnParseImage FOnParseImage;
    TOnParseAttribute FOnParseAttribute;
    TOnParseTag FOnParseTag;
    TOnParseTable FOnParseTable;
    TOnParseTableCell FOnParseTableCell;
    TOnParseTableCellTag FOnParseTableCellTag;
    TOnParseTableRow FOnParseTableRow;
    TOnParseFrame FOnParseFrame;
    TOnParseMetaTag FOnParseMetaTag;
    QString FHTML;

    std::vector<QString> m_SharedNames = std::vector<QString>(512);
    THtmlAttributeReader m_AttributeReader;
    std::vector<PendingAttribute> m_PendingAttributes;
    // Where the value of the attribute being added stands in HTML; start -1 when it has a
    // copy of its own.
    std::pair<qsizetype, qsizetype> m_ValueRange{-1, 0};
};
