// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "core/html/TTagArena.h"

class THtmlTag;
class THtmlForm;
class THtmlLink;
class THtmlImage;
class THtmlFrame;
class THtmlTable;
class THtmlTableRow;
class THtmlTableCell;
class THtmlMetaTag;

class THtmlTagList
{
public:
    explicit THtmlTagList(bool AOwnsObjects);
    ~THtmlTagList();
    THtmlTagList(const THtmlTagList&) = delete;
    THtmlTagList& operator=(const THtmlTagList&) = delete;

    /// Appends a reference; duplicates are not prevented.
    void Add(THtmlTag* ATag);
    /// Makes a tag of class T from AArgs, appends it and keeps it alive until Clear or
    /// destruction.
    template <class T, class... Args> T* Make(Args&&... AArgs)
    {
        TTagArena::MakeRoom(FList);
        T* tag = m_Arena.template Make<T>(std::forward<Args>(AArgs)...);
        FList.push_back(tag);
        return tag;
    }
    /// Destroys the owned entries first to last, then empties the list.
    void Clear();

    int Count() const { return int(FList.size()); }
    bool OwnsObjects() const { return FOwnsObjects; }
    /// The entry at the 0-based AIndex; std::out_of_range outside 0 .. Count - 1.
    THtmlTag* Items(int AIndex) const { return GetItem(AIndex); }
    THtmlTag* First() const { return FList.empty() ? nullptr : FList.front(); }
    THtmlTag* Last() const { return FList.empty() ? nullptr : FList.back(); }
    /// Position of the first entry that is this very object, or -1.
    int IndexOf(const THtmlTag* ATag) const;

    /// The first entry from StartFrom on (the start of the list when StartFrom is nullptr
    /// or not in it) whose name equals AName ignoring ASCII case; nullptr when none.
    THtmlTag* TagByName(const QString& AName, const THtmlTag* StartFrom = nullptr) const;
    /// As TagByName, and the entry's first attribute named AttrName has the value AttrValue
    /// (ignoring ASCII case).
    THtmlTag* TagByAttributeName(const QString& AName, const QString& AttrName,
                                 const QString& AttrValue,
                                 const THtmlTag* StartFrom = nullptr) const;
    /// Replaces the lines of AList with the tag source of every entry, in order.
    void AssignList(QStringList& AList) const;

    std::vector<THtmlTag*>::const_iterator begin() const { return FList.begin(); }
    std::vector<THtmlTag*>::const_iterator end() const { return FList.end(); }

protected:
    THtmlTag* GetItem(int AIndex) const;
    int GetStartIndex(const THtmlTag* StartFrom) const;

private:
    std::vector<THtmlTag*> FList;
    bool FOwnsObjects;
    TTagArena m_Arena;
};

/// A list whose Items are of one tag class; the parser puts only that class into it.
template <class T> class THtmlTypedTagList : public THtmlTagList
{
public:
    THtmlTypedTagList() : THtmlTagList(false) {}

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

using THtmlLinkList = THtmlTypedTagList<THtmlLink>;
using THtmlImageList = THtmlTypedTagList<THtmlImage>;
using THtmlFrameList = THtmlTypedTagList<THtmlFrame>;
using THtmlTableList = THtmlTypedTagList<THtmlTable>;
using THtmlTableRowList = THtmlTypedTagList<THtmlTableRow>;
using THtmlTableCellList = THtmlTypedTagList<THtmlTableCell>;
using THtmlMetaTagList = THtmlTypedTagList<THtmlMetaTag>;

class THtmlFormList : public THtmlTypedTagList<THtmlForm>
{
public:
    /// The first form from StartFrom on whose "name" attribute is AName (ignoring case).
    THtmlForm* FormByName(const QString& AName, const THtmlTag* StartFrom = nullptr) const;
};
