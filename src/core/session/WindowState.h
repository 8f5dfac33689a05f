// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window remembers between runs, in the client's settings file
// (ClientSettings), section "window": where it stood and how large it was, the search mode
// chosen, and the order the user last chose for the result list. Values that cannot have
// come from the window (an unknown mode or order, a damaged file) give the defaults.

#include <QByteArray>

namespace zorvane::session {

/// The result list's order as last chosen.
enum class ListOrder
{
    AsFound, ///< the order the service or the site gave
    BySize,
    ByName
};

struct WindowState
{
    static constexpr const char* kGeometryKey = "window/geometry";
    static constexpr const char* kSearchModeKey = "window/searchMode";
    static constexpr const char* kOrderKey = "window/order";
    static constexpr const char* kOrderReversedKey = "window/orderReversed";

    QByteArray Geometry; ///< QWidget::saveGeometry(); empty: the designed size, centred
    int SearchMode = 0;  ///< 0 normal search, 1 powerful search
    ListOrder Order = ListOrder::AsFound;
    bool OrderReversed = false; ///< the order was chosen twice: the other way round

    /// What the settings file holds; a missing or unreadable file gives the defaults.
    static WindowState load();

    /// Writes every key and syncs the file; false when it could not be written.
    bool save() const;
};

} // namespace zorvane::session
