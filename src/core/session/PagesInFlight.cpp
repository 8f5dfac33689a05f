// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/PagesInFlight.h"

#include <algorithm>

#include "core/common/ClientSettings.h"
#include "core/workers/ExtractPageThread.h"

int PagesInFlightSetting()
{
    const QVariant value = zorvane::ClientSettings::open()->value(kPagesInFlightKey);
    bool ok = false;
    // The value is read as text and trimmed; an unparsable one gives the default, and a number out
    // of range is clamped, e.g. "0" becomes 1.
    const qlonglong pages = value.toString().trimmed().toLongLong(&ok);
    if (!ok) {
        return TZYHExtractPageThread::kDefaultPagesInFlight;
    }
    return static_cast<int>(
        std::clamp<qlonglong>(pages, 1, TZYHExtractPageThread::kMostPagesInFlight));
}
