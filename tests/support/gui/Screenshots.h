// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one screenshot helper of the widget tests: pictures go to $ZORVANE_SCREENSHOT_DIR,
// else to <source root>/build/screenshots, as <name>.png (a later picture of the same name
// replaces the earlier one).

#include <QString>

class QPixmap;
class QWidget;

namespace zorvane::testing {

/// The screenshot folder, made when missing; empty when it cannot be made.
QString screenshotFolder();

/// Saves `picture` as <screenshot folder>/<name>.png; returns the file's path, or an empty
/// text when it could not be written.
QString saveScreenshot(const QPixmap& picture, const QString& name);

/// Saves what `widget` shows (its children included), as saveScreenshot(picture, name).
QString saveScreenshot(QWidget& widget, const QString& name);

} // namespace zorvane::testing
