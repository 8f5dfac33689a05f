// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one result panel shows, without widgets.

#include <QString>

/// The two kinds of result: from the search service, or from the powerful search
/// (whose address is fetched on demand).
enum class ResultKind
{
    Service,
    Powerful
};

/// What a panel shows.
struct TResultPanelData
{
    ResultKind Kind = ResultKind::Service;
    QString Name;       ///< the resource's name
    QString Address;    ///< the ed2k address; empty for a powerful result until fetched
    QString SizeText;   ///< the text of the size label
    QString DetailUrl;  ///< powerful result: address of its detail page
    bool Taken = false; ///< already copied or handed to the download manager
};
