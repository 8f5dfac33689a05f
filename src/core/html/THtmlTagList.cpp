// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlTagList.h"

#include "core/html/HtmlText.h"
#include "core/html/THtmlAttribute.h"
#include "core/html/THtmlTags.h"

using zorvane::html::SameText;

// Stores only the flag; Clear does not read it. Which tags are destroyed depends only on whether
// they came from Make.
THtmlTagList::THtmlTagList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects)
{}

THtmlTagList::~THtmlTagList()
{
    // Destroys the tags this list made with Make. Entries that only came in through Add stay
    // alive.
    Clear();
}

void THtmlTagList::Add(THtmlTag* ATag)
{
    FList.push_back(ATag);
}

void THtmlTagList::Clear()
{
    // Tags refer to each other only by plain pointers, so destroying them one after the
    // other never recurses, however deep the page was nested.
    FList.clear();
    // The arena holds only tags made through Make, and it destroys them in the order they were
    // made. FList is emptied first, so the list never hands out a pointer to a destroyed tag.
    m_Arena.Clear();
}

THtmlTag* THtmlTagList::GetItem(int AIndex) const
{
    // With Count 3, indexes 0, 1 and 2 pass. Index 3 or -1 throws, and the message names the bad
    // index.
    if (AIndex < 0 || AIndex >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
    }
    return FList[std::size_t(AIndex)];
}

int THtmlTagList::IndexOf(const THtmlTag* ATag) const
{
    // A linear scan that compares pointers, so two tags with equal names are still told apart.
    for (std::size_t i = 0; i < FList.size(); ++i) {
        if (FList[i] == ATag) {
            return int(i);
        }
    }
    return -1;
}

int THtmlTagList::GetStartIndex(const THtmlTag* StartFrom) const
{
    if (StartFrom == nullptr) {
        return 0;
    }
    const int index = IndexOf(StartFrom);
    // A StartFrom that is not in the list falls back to 0. A StartFrom that is found is itself
    // searched, so passing back the last hit returns that same tag again.
    return index < 0 ? 0 : index;
}

THtmlTag* THtmlTagList::TagByName(const QString& AName, const THtmlTag* StartFrom) const
{
    for (int i = GetStartIndex(StartFrom); i < Count(); ++i) {
        THtmlTag* tag = FList[std::size_t(i)];
        if (SameText(tag->Name(), AName)) {
            return tag;
        }
    }
    return nullptr;
}

THtmlTag* THtmlTagList::TagByAttributeName(const QString& AName, const QString& AttrName,
                                           const QString& AttrValue,
                                           const THtmlTag* StartFrom) const
{
    for (int i = GetStartIndex(StartFrom); i < Count(); ++i) {
        THtmlTag* tag = FList[std::size_t(i)];
        // The name is checked before the attribute lookup. Only the first attribute named AttrName
        // is compared, so a later duplicate attribute never matches.
        if (!SameText(tag->Name(), AName)) {
            continue;
        }
        const THtmlAttribute* attribute = tag->AttributeByName(AttrName);
        if (attribute != nullptr && SameText(attribute->ValueView(), AttrValue)) {
            return tag;
        }
    }
    return nullptr;
}

void THtmlTagList::AssignList(QStringList& AList) const
{
    // Earlier lines of AList are dropped rather than kept in front of the new ones.
    AList.clear();
    AList.reserve(Count());
    for (const THtmlTag* tag : FList) {
        AList.append(tag->TagSource());
    }
}

THtmlForm* THtmlFormList::FormByName(const QString& AName, const THtmlTag* StartFrom) const
{
    // The search matches on the tag name "form". dynamic_cast then gives nullptr when the tag
    // found is not a THtmlForm.
    return dynamic_cast<THtmlForm*>(
        TagByAttributeName(QStringLiteral("form"), QStringLiteral("name"), AName, StartFrom));
}
