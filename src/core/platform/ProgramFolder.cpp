// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QFileInfo>

namespace zorvane::platform {

QString programPath()
{
    std::error_code error;
    // The Linux link to the running executable. On any error the result is an empty string.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    // decodeName converts from the local 8-bit file-name encoding.
    return QFile::decodeName(QByteArray::fromStdString(exe.string()));
}

QString programFolder()
{
    const QString path = programPath();
    if (path.isEmpty()) {
        // An unknown path falls back to the current directory.
        return QStringLiteral(".");
    }
    return QFileInfo(path).absolutePath();
}

} // namespace zorvane::platform
