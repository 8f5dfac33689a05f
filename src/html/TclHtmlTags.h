#pragma once

// The typed tags: the elements a page reader cares about, each with its own accessors and
// its own way of entering the parser's lists and firing its event.

#include "html/TclHtmlTag.h"
#include "html/TclHtmlTagList.h"

/// "form": collects the controls made while it is the innermost open form.
class TclHtmlForm : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    const TclHtmlTagList& Controls() const { return FControls; }
    QString FormName() const;
    QString Action() const;
    QString EncType() const;
    QString Method() const;

    void Register() override;
    void Notify() override;

protected:
    TclHtmlForm* FormAtOrAbove() const override { return const_cast<TclHtmlForm*>(this); }

private:
    friend class TclHtmlParser;
    TclHtmlTagList FControls{false};
};

/// "a": collects every tag and text made while it is the current link.
class TclHtmlLink : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    QString Href() const;
    QString Target() const;
    const TclHtmlTagList& Tags() const { return FTags; }
    /// The texts inside the link joined, then trimmed of characters up to code 32.
    QString LinkText() const;

    void Register() override;
    void Notify() override;

private:
    friend class TclHtmlParser;
    TclHtmlTagList FTags{false};
};

/// "frame" and "iframe".
class TclHtmlFrame : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    QString Src() const;

    void Register() override;
    void Notify() override;
};

/// "img".
class TclHtmlImage : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    QString Src() const;
    QString Alt() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
};

/// "table": the rows made while it is the innermost open table.
class TclHtmlTable : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    const TclHtmlTableRowList& Rows() const { return FRows; }
    int Border() const;
    int CellPadding() const;
    int CellSpacing() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;

private:
    friend class TclHtmlTableRow;
    TclHtmlTableRowList FRows;
};

/// "tr": the cells made while it is the last row of the innermost open table.
class TclHtmlTableRow : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    const TclHtmlTableCellList& Cells() const { return FCells; }
    int ColSpan() const;
    int RowSpan() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
    bool IsCellContent() const override;

private:
    friend class TclHtmlTableCell;
    TclHtmlTableCellList FCells;
};

/// "td" and "th": the tags made while it is the last cell of the innermost open table.
class TclHtmlTableCell : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    const TclHtmlTagList& Tags() const { return FTags; }
    int ColSpan() const;
    int RowSpan() const;
    int Width() const;
    int Height() const;

    void Register() override;
    void Notify() override;
    bool IsCellContent() const override;

private:
    friend class TclHtmlParser;
    TclHtmlTagList FTags{false};
};

/// "meta".
class TclHtmlMetaTag : public TclHtmlTag
{
public:
    using TclHtmlTag::TclHtmlTag;

    QString MetaName() const;
    QString Content() const;
    QString HttpEquiv() const;

    void Register() override;
    void Notify() override;
};
