/*
 * Non-owning tag stack: Push returns its argument, and Pop returns nullptr when empty instead of
 * throwing.
 */
#include "html/TclHtmlTagStack.h"

TclHtmlTag* TclHtmlTagStack::Push(TclHtmlTag* AItem)
{
    FList.push_back(AItem);
    return AItem;
}

TclHtmlTag* TclHtmlTagStack::Pop()
{
    if (FList.empty()) {
        return nullptr;
    }
    TclHtmlTag* top = FList.back();
    FList.pop_back();
    return top;
}
