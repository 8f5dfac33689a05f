// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stack of open elements (or tables) while a page is read; refers to tags it does
// not own.

#include <vector>

class THtmlTag;

class THtmlTagStack
{
public:
    /// Appends AItem and returns it.
    THtmlTag* Push(THtmlTag* AItem);
    /// Removes and returns the top entry; nullptr (and no change) when empty.
    THtmlTag* Pop();
    /// The most recently pushed entry still on the stack, or nullptr.
    THtmlTag* Top() const { return FList.empty() ? nullptr : FList.back(); }
    bool IsEmpty() const { return FList.empty(); }
    int Count() const { return int(FList.size()); }

private:
    std::vector<THtmlTag*> FList;
};
