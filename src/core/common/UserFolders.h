// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders where the client keeps what it remembers for the user.

#include <QString>

/// $XDG_DATA_HOME/zorvane, or ~/.local/share/zorvane when that variable is unset, empty or
/// not an absolute path.
QString UserDataFolder();

/// $XDG_CONFIG_HOME/zorvane, or ~/.config/zorvane likewise.
QString UserConfigFolder();
