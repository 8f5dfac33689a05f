// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/login/RememberedLogin.h"

#include "core/common/ClientSettings.h"

namespace zorvane::login {

RememberedLogin RememberedLogin::load()
{
    const auto settings = ClientSettings::open();
    RememberedLogin remembered;
    // A missing key gives an invalid QVariant, which converts to an empty name and to false.
    remembered.name = settings->value(QLatin1String(kNameKey)).toString();
    remembered.rememberPassword = settings->value(QLatin1String(kRememberPasswordKey)).toBool();
    return remembered;
}

bool RememberedLogin::save() const
{
    const auto settings = ClientSettings::open();
    settings->setValue(QLatin1String(kNameKey), name);
    settings->setValue(QLatin1String(kRememberPasswordKey), rememberPassword);
    // sync() writes the file now, so status() reports a failed write instead of a success that
    // would only fail later.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace zorvane::login
