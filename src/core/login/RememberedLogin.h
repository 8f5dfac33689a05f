// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the client remembers of the last successful login, in the client's settings file
// (ClientSettings): the name, under "login/name", and whether its password is kept in
// the desktop's secret store, under "login/rememberPassword". Never the password itself.

#include <QString>

namespace zorvane::login {

struct RememberedLogin
{
    static constexpr const char* kNameKey = "login/name";
    static constexpr const char* kRememberPasswordKey = "login/rememberPassword";

    QString name;                  ///< empty when nobody has logged in yet
    bool rememberPassword = false; ///< the password of `name` is in the secret store

    /// What the settings file holds; a missing or unreadable file gives the defaults.
    static RememberedLogin load();

    /// Writes both keys and syncs the file; false when it could not be written.
    bool save() const;
};

} // namespace zorvane::login
