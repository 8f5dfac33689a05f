// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The typed tags: the elements a page reader cares about, each with its own accessors and
// its own way of entering the parser's lists and firing its event.

#include "core/html/THtmlTag.h"
#include "core/html/THtmlTagList.h"

/// "form": collects the controls made while it is the innermost open form.
class THtmlForm : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    const THtmlTagList& Controls() const { return FControls; }
    QString FormName() const;
    QString Action() const;
    QString EncType() const;
    QString Method() const;

    void Register() override;
    void Notify() override;

protected:
    THtmlForm* FormAtOrAbove() const override { return const_cast<THtmlForm*>(this); }

private:
    friend class THtmlParser;
    THtmlTagList FControls{false};
};

/// "a": collects every tag and text made while it is the current link.
class THtmlLink : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    QString Href() const;
    QString Target() const;
    const THtmlTagList& Tags() const { return FTags; }
    /// The texts inside the link joined, then trimmed of characters up to code 32.
    QString LinkText() const;

    void Register() override;
    void Notify() override;

private:
    friend class THtmlParser;
    THtmlTagList FTags{false};
};

/// "frame" and "iframe".
class THtmlFrame : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    QString Src() const;

    void Register() override;
    void Notify() override;
};

/// "img".
class THtmlImage : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    QString Src() const;
    QString Alt() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
};

/// "table": the rows made while it is the innermost open table.
class THtmlTable : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    const THtmlTableRowList& Rows() const { return FRows; }
    int Border() const;
    int CellPadding() const;
    int CellSpacing() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;

private:
    friend class THtmlTableRow;
    THtmlTableRowList FRows;
};

/// "tr": the cells made while it is the last row of the innermost open table.
class THtmlTableRow : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    const THtmlTableCellList& Cells() const { return FCells; }
    int ColSpan() const;
    int RowSpan() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
    bool IsCellContent() const override;

private:
    friend class THtmlTableCell;
    THtmlTableCellList FCells;
};

/// "td" and "th": the tags made while it is the last cell of the innermost open table.
class THtmlTableCell : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    const THtmlTagList& Tags() const { return FTags; }
    int ColSpan() const;
    int RowSpan() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
    bool IsCellContent() const override;

private:
    friend class THtmlParser;
    THtmlTagList FTags{false};
};

/// "meta".
class THtmlMetaTag : public THtmlTag
{
public:
    using THtmlTag::THtmlTag;

    QString MetaName() const;
    QString Content() const;
    QString HttpEquiv() const;

    void Register() override;
    void Notify() override;
};
