#pragma once

// A list of tags with the searches a page reader needs, and its typed variants. The tags a
// list makes itself (Make) belong to it: the parser's list of all tags makes every tag of a
// parse, and every other list only refers to them.

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include <QString>
#include <QStringList>

#include "html/TclTagArena.h"

class TclHtmlTag;
class TclHtmlForm;
class TclHtmlLink;
class TclHtmlImage;
class TclHtmlFrame;
class TclHtmlTable;
class TclHtmlTableRow;
class TclHtmlTableCell;
class TclHtmlMetaTag;

class TclHtmlTagList
{
public:
    explicit TclHtmlTagList(bool AOwnsObjects);
    ~TclHtmlTagList();
    TclHtmlTagList(const TclHtmlTagList&) = delete;
    TclHtmlTagList& operator=(const TclHtmlTagList&) = delete;

    /// Appends a reference; duplicates are not prevented.
    void Add(TclHtmlTag* ATag);
    /// Makes a tag of class T from AArgs, appends it and keeps it alive until Clear or
    /// destruction.
    template <class T, class... Args> T* Make(Args&&... AArgs)
    {
        TclTagArena::MakeRoom(FList);
        T* tag = m_Arena.template Make<T>(std::forward<Args>(AArgs)...);
        FList.push_back(tag);
        return tag;
    }
    /// Destroys the owned entries first to last, then empties the list.
    void Clear();

    int Count() const { return int(FList.size()); }
    bool OwnsObjects() const { return FOwnsObjects; }
    /// The entry at the 0-based AIndex; std::out_of_range outside 0 .. Count - 1.
    TclHtmlTag* Items(int AIndex) const { return GetItem(AIndex); }
    TclHtmlTag* First() const { return FList.empty() ? nullptr : FList.front(); }
    TclHtmlTag* Last() const { return FList.empty() ? nullptr : FList.back(); }
    /// Position of the first entry that is this very object, or -1.
    int IndexOf(const TclHtmlTag* ATag) const;

    /// The first entry from StartFrom on (the start of the list when StartFrom is nullptr
    /// or not in it) whose name equals AName ignoring ASCII case; nullptr when none.
    TclHtmlTag* TagByName(const QString& AName, const TclHtmlTag* StartFrom = nullptr) const;
    /// As TagByName, and the entry's first attribute named AttrName has the value AttrValue
    /// (ignoring ASCII case).
    TclHtmlTag* TagByAttributeName(const QString& AName, const QString& AttrName,
                                   const QString& AttrValue,
                                   const TclHtmlTag* StartFrom = nullptr) const;
    /// Replaces the lines of AList with the tag source of every entry, in order.
    void AssignList(QStringList& AList) const;

    std::vector<TclHtmlTag*>::const_iterator begin() const { return FList.begin(); }
    std::vector<TclHtmlTag*>::const_iterator end() const { return FList.end(); }

protected:
    TclHtmlTag* GetItem(int AIndex) const;
    int GetStartIndex(const TclHtmlTag* StartFrom) const;

private:
    std::vector<TclHtmlTag*> FList;
    bool FOwnsObjects;
    TclTagArena m_Arena;
};

/// A list whose Items are of one tag class; the parser puts only that class into it.
template <class T> class TclHtmlTypedTagList : public TclHtmlTagList
{
public:
    TclHtmlTypedTagList() : TclHtmlTagList(false) {}

    /// The entry at AIndex as T; std::out_of_range outside the list, std::bad_cast when the
    /// entry is of another class.
    T* Items(int AIndex) const
    {
        auto* tag = dynamic_cast<T*>(GetItem(AIndex));
        if (tag == nullptr) {
            throw std::bad_cast();
        }
        return tag;
    }
};

using TclHtmlLinkList = TclHtmlTypedTagList<TclHtmlLink>;
using TclHtmlImageList = TclHtmlTypedTagList<TclHtmlImage>;
using TclHtmlFrameList = TclHtmlTypedTagList<TclHtmlFrame>;
using TclHtmlTableList = TclHtmlTypedTagList<TclHtmlTable>;
using TclHtmlTableRowList = TclHtmlTypedTagList<TclHtmlTableRow>;
using TclHtmlTableCellList = TclHtmlTypedTagList<TclHtmlTableCell>;
using TclHtmlMetaTagList = TclHtmlTypedTagList<TclHtmlMetaTag>;

class TclHtmlFormList : public TclHtmlTypedTagList<TclHtmlForm>
{
public:
    /// The first form from StartFrom on whose "name" attribute is AName (ignoring case).
    TclHtmlForm* FormByName(const QString& AName, const TclHtmlTag* StartFrom = nullptr) const;
};
