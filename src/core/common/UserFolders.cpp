// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UserFolders.h"

#include <QDir>
#include <QFile>

namespace {

/// The folder an XDG base variable names, else `fallback` under the home folder.
QString baseFolder(const char* variable, const char* fallback)
{
    QString folder = QFile::decodeName(qgetenv(variable));
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        folder = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    }
    return folder + QStringLiteral("/zorvane");
}

} // namespace

QString UserDataFolder()
{
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

QString UserConfigFolder()
{
    return baseFolder("XDG_CONFIG_HOME", ".config");
}
