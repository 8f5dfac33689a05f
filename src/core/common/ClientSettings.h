// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one file where the client keeps what it remembers between runs in the form of
// settings (the last login name, and the main window's state): an INI file,
// UserConfigFolder()/zorvane.conf, that is $XDG_CONFIG_HOME/zorvane/zorvane.conf.
//
// QSettings writes it whole into a temporary file beside it and renames that into place
// (atomic sync is required), so a crash mid-write leaves the old file or the new one.
// Never put a secret here: passwords belong in the desktop's secret store.

#include <memory>

#include <QSettings>
#include <QString>

namespace zorvane {

class ClientSettings
{
public:
    /// UserConfigFolder() + "/zorvane.conf", read from the environment on every call.
    static QString path();

    /// A QSettings on path() in INI format, with atomic saving required. Each caller
    /// gets its own; changes reach the file on sync() or when it is destroyed.
    static std::unique_ptr<QSettings> open();
};

} // namespace zorvane
