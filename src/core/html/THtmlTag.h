// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One tag of a parsed page: an element's start tag, a run of text, a comment start, or a
// recorded end tag. Made and filled by THtmlParser; owns its attributes.

#include <vector>

#include <QString>
#include <QStringView>

#include "core/html/THtmlAttribute.h"

class THtmlForm;
class THtmlParser;

class THtmlTag
{
public:
    THtmlTag(const QString& AName, const QString& ATagSource, THtmlTag* AOwner,
             THtmlParser* AParser);
    virtual ~THtmlTag();
    THtmlTag(const THtmlTag&) = delete;
    THtmlTag& operator=(const THtmlTag&) = delete;

    /// The element that was open when this tag was made; nullptr at top level.
    THtmlTag* Owner() const { return FOwner; }
    /// The tag name as written; for an end tag everything after its slash; empty for text.
    const QString& Name() const { return FName; }
    bool IsText() const { return FIsText; }
    /// The tag text without CR, LF and TAB; the text itself for a text tag.
    QString TagSource() const;
    THtmlParser* Parser() const { return FParser; }
    /// The tag made after this one; nullptr for the last.
    THtmlTag* NextTag() const { return FNextTag; }
    bool IsClosingTag() const { return FIsClosingTag; }
    /// 1-based position in the parsed text (after the tag; start of the text; start of the
    /// end marker of a closing tag).
    int InnerTextPos() const { return FInnerTextPos; }

    int AttributeCount() const { return int(FAttributes.size()); }
    /// The attribute at the 0-based AIndex; std::out_of_range outside the list.
    THtmlAttribute* Attributes(int AIndex) const { return GetAttribute(AIndex); }
    /// The text right after the start tag when it belongs inside this element, else the
    /// tag's own source.
    QString Text() const;

    /// The first attribute named AName ignoring ASCII case, or nullptr.
    THtmlAttribute* AttributeByName(QStringView AName) const;
    /// The value of AttributeByName(AName), or empty.
    QString AttributeValue(QStringView AName) const;
    /// Appends AAttribute and becomes its owner. Attributes are kept by value: appending may
    /// move the earlier ones unless ReserveAttributes made room first.
    THtmlAttribute* AppendAttribute(THtmlAttribute AAttribute);
    void ReserveAttributes(int ACount);
    void ClearAttributes();

    /// Runs the steps of a new element tag: cell content, Register, attributes, events.
    void Process(QStringView AText, int AStartPos);

    /// Enters the tag into the parser's structures; nothing for a plain tag.
    virtual void Register();
    /// Fires the tag's typed event; a plain tag reports itself as a form control.
    virtual void Notify();
    /// May the tag be collected as content of a table cell.
    virtual bool IsCellContent() const;

    /// TagSource without a copy; valid while the tag lives.
    QStringView SourceView() const;

protected:
    THtmlAttribute* GetAttribute(int AIndex) const;
    /// The innermost form that is this tag or contains it.
    virtual THtmlForm* FormAtOrAbove() const { return m_EnclosingForm; }

private:
    friend class THtmlParser;

    std::vector<THtmlAttribute> FAttributes;
    QString FName;
    THtmlTag* FOwner;
    bool FIsText = false;
    THtmlParser* FParser;
    QString FTagSource;
    // When the source is a stretch of the parser's HTML as it stands, only where it is kept
    // (FTagSource stays empty): start index and length.
    qsizetype m_SourceStart = -1;
    qsizetype m_SourceLength = 0;
    THtmlTag* FNextTag = nullptr;
    bool FIsClosingTag = false;
    int FInnerTextPos = 0;
    // The innermost form among the owners, kept so that finding the form of a control
    // does not walk the owner chain.
    THtmlForm* m_EnclosingForm;
};
