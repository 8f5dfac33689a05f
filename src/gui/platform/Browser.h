// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Web pages opened in the desktop's browser, with a failure told rather than lost.

class QString;
class QUrl;
class QWidget;

namespace zorvane::platform {

/// Opens `address` in the desktop's browser. When no browser can be started, logs
/// "cannot open `page` in a browser: ADDRESS" under E1 and shows `failure` (its %1 the
/// address) in a box over `owner` whose text can be selected, so the address can be copied.
/// Returns whether the browser was started.
bool openInBrowser(QWidget* owner, const QUrl& address, const char* page, const QString& failure);

} // namespace zorvane::platform
