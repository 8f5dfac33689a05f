/*
 * Holds tag pointers in parse order and searches them linearly. Tags made through Make live in the
 * list's arena and are destroyed by Clear, while tags passed to Add are only referred to. The name
 * and attribute searches start at a given tag and include it.
 */
#include "html/TclHtmlTagList.h"

#include "html/HtmlText.h"
#include "html/TclHtmlAttribute.h"
#include "html/TclHtmlTags.h"

using zorvane::html::SameText;

TclHtmlTagList::TclHtmlTagList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects)
{}

TclHtmlTagList::~TclHtmlTagList()
{
    Clear();
}

void TclHtmlTagList::Add(TclHtmlTag* ATag)
{
    // The tag does not enter the arena, so this list never destroys it.
    FList.push_back(ATag);
}

void TclHtmlTagList::Clear()
{
    // Tags refer to each other only by plain pointers, so destroying them one after the
    // other never recurses, however deep the page was nested.
    FList.clear();
    // The arena frees the tags made by Make, so any other list still holding those pointers must
    // not be used after this.
    m_Arena.Clear();
}

TclHtmlTag* TclHtmlTagList::GetItem(int AIndex) const
{
    // Valid indexes are 0 .. Count() - 1.
    if (AIndex < 0 || AIndex >= Count()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
    }
    return FList[std::size_t(AIndex)];
}

int TclHtmlTagList::IndexOf(const TclHtmlTag* ATag) const
{
    for (std::size_t i = 0; i < FList.size(); ++i) {
        // Compares by identity, so an equal but distinct tag is not found.
        if (FList[i] == ATag) {
            return int(i);
        }
    }
    return -1;
}

int TclHtmlTagList::GetStartIndex(const TclHtmlTag* StartFrom) const
{
    if (StartFrom == nullptr) {
        return 0;
    }
    const int index = IndexOf(StartFrom);
    // The start is inclusive: with entries [a, b, c] and StartFrom b, the scan begins at index 1
    // and b itself can match; an unknown StartFrom restarts at 0.
    return index < 0 ? 0 : index;
}

TclHtmlTag* TclHtmlTagList::TagByName(const QString& AName, const TclHtmlTag* StartFrom) const
{
    for (int i = GetStartIndex(StartFrom); i < Count(); ++i) {
        TclHtmlTag* tag = FList[std::size_t(i)];
        if (SameText(tag->Name(), AName)) {
            return tag;
        }
    }
    return nullptr;
}

TclHtmlTag* TclHtmlTagList::TagByAttributeName(const QString& AName, const QString& AttrName,
                                               const QString& AttrValue,
                                               const TclHtmlTag* StartFrom) const
{
    for (int i = GetStartIndex(StartFrom); i < Count(); ++i) {
        TclHtmlTag* tag = FList[std::size_t(i)];
        if (!SameText(tag->Name(), AName)) {
            continue;
        }
        // Only the first attribute with that name is compared, so a later duplicate with the
        // wanted value is ignored.
        const TclHtmlAttribute* attribute = tag->AttributeByName(AttrName);
        if (attribute != nullptr && SameText(attribute->ValueView(), AttrValue)) {
            return tag;
        }
    }
    return nullptr;
}

void TclHtmlTagList::AssignList(QStringList& AList) const
{
    AList.clear();
    AList.reserve(Count());
    for (const TclHtmlTag* tag : FList) {
        AList.append(tag->TagSource());
    }
}

TclHtmlForm* TclHtmlFormList::FormByName(const QString& AName, const TclHtmlTag* StartFrom) const
{
    // The cast gives nullptr when the matching "form" entry is not a TclHtmlForm.
    return dynamic_cast<TclHtmlForm*>(
        TagByAttributeName(QStringLiteral("form"), QStringLiteral("name"), AName, StartFrom));
}
