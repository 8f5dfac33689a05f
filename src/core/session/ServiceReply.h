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
    QString Name; ///< "DIT_NAME"
    QString Ed2k; ///< "DIT_ED2K"
    QString Size; ///< "DIT_SIZE" as text (a JSON string, or a number written out)
};

/// Every element of the reply, element 0 included, in order. Empty optional when the
/// text is not JSON (comments are allowed) or its value is not an array.
std::optional<std::vector<TServiceItem>> ParseServiceReply(const QString& AText);
