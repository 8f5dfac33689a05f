// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/WindowState.h"

#include <QString>

#include "core/common/ClientSettings.h"

namespace zorvane::session {

namespace {

// The names the order is stored under in the settings file; load() compares the stored text
// against them exactly, case included.
const char* const kAsFound = "asFound";
const char* const kBySize = "bySize";
const char* const kByName = "byName";

// Only an exact "bySize" or "byName" picks a sorted order. Anything else, including a missing key
// (empty text) or "BySize" with a capital B, falls back to AsFound.
ListOrder orderNamed(const QString& name)
{
    if (name == QLatin1String(kBySize)) {
        return ListOrder::BySize;
    }
    if (name == QLatin1String(kByName)) {
        return ListOrder::ByName;
    }
    return ListOrder::AsFound;
}

// A value outside the three enumerators leaves the switch and is stored as "asFound", the same
// name orderNamed falls back to.
const char* nameOf(ListOrder order)
{
    switch (order) {
    case ListOrder::BySize:
        return kBySize;
    case ListOrder::ByName:
        return kByName;
    case ListOrder::AsFound:
        break;
    }
    return kAsFound;
}

} // namespace

WindowState WindowState::load()
{
    const auto settings = ClientSettings::open();
    WindowState state;
    state.Geometry = settings->value(QLatin1String(kGeometryKey)).toByteArray();
    bool readable = false;
    const int mode = settings->value(QLatin1String(kSearchModeKey)).toInt(&readable);
    // A missing key or non-numeric text leaves `readable` false. A number other than 0 or 1 (say
    // 2) is treated the same and gives the normal search.
    state.SearchMode = readable && (mode == 0 || mode == 1) ? mode : 0;
    state.Order = orderNamed(settings->value(QLatin1String(kOrderKey)).toString());
    // Reversal is only kept together with a sorted order: with AsFound it reads false even when
    // the file holds true.
    state.OrderReversed = state.Order != ListOrder::AsFound &&
                          settings->value(QLatin1String(kOrderReversedKey)).toBool();
    return state;
}

bool WindowState::save() const
{
    const auto settings = ClientSettings::open();
    settings->setValue(QLatin1String(kGeometryKey), Geometry);
    settings->setValue(QLatin1String(kSearchModeKey), SearchMode);
    settings->setValue(QLatin1String(kOrderKey), QLatin1String(nameOf(Order)));
    settings->setValue(QLatin1String(kOrderReversedKey), OrderReversed);
    // The file is written before status() is read, so a failed write shows up in the result
    // instead of being deferred.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace zorvane::session
