// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/THtmlTagStack.h"

THtmlTag* THtmlTagStack::Push(THtmlTag* AItem)
{
    FList.push_back(AItem);
    return AItem;
}

THtmlTag* THtmlTagStack::Pop()
{
    // Popping an empty stack changes nothing and returns nullptr.
    if (FList.empty()) {
        return nullptr;
    }
    THtmlTag* top = FList.back();
    FList.pop_back();
    return top;
}
