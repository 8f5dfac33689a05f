// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zorvane::platform {

/// Folder of the running executable, without a trailing separator.
QString programFolder();

/// Full path of the running executable.
QString programPath();

} // namespace zorvane::platform
