// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the search service's reply: a JSON array whose elements 1.. describe one
// resource each (element 0 is the service's own and is never shown).

#include <optional>
#include <vector>

#include <QString>

/// One element of the reply as the result list shows it. A missing member, or an element
/// that is not an object, gives empty texts.
struct TServiceItem
{
    QString Name;         ///< "DIT_NAME"
    QString Ed2k;         ///< "DIT_ED2K"
    QString Size;         ///< "DIT_SIZE" as text (a JSON string, or a number written out)
    bool Object = true;   ///< false for an element that is not an object
    bool HasEd2k = false; ///< the object has a "DIT_ED2K" member (its text may be empty)
};

/// Most elements read after element 0: the service sends at most 200.
inline constexpr int kMostServiceElements = 1000;

/// The reply as far as it is read.
struct TServiceReply
{
    std::vector<TServiceItem> Items; ///< element 0 and at most `mostElements` more, in order
    bool Cut = false;                ///< the reply held more elements: the rest was not read at all
};

/// The reply up to element `mostElements` after element 0; what follows is not read (nor
/// checked). Empty optional when the part read is not JSON or the value is not an array.
std::optional<TServiceReply> ReadServiceReply(const QString& AText,
                                              int mostElements = kMostServiceElements);

/// Every element of the reply, element 0 included, in order. Empty optional when the
/// text is not JSON (comments are allowed) or its value is not an array.
std::optional<std::vector<TServiceItem>> ParseServiceReply(const QString& AText);
