// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/ClientSettings.h"

#include "core/common/UserFolders.h"

namespace zorvane {

QString ClientSettings::path()
{
    return UserConfigFolder() + QStringLiteral("/zorvane.conf");
}

std::unique_ptr<QSettings> ClientSettings::open()
{
    auto settings = std::make_unique<QSettings>(path(), QSettings::IniFormat);
    // The default, stated: never fall back to writing the file in place.
    settings->setAtomicSyncRequired(true);
    return settings;
}

} // namespace zorvane
