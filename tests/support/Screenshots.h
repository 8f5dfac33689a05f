#pragma once

// Where the GUI tests save their screenshots: $ZORVANE_SCREENSHOT_DIR, else
// <source root>/build/screenshots. Shared by the GUI test programs.

#include <QDir>
#include <QString>
#include <QWidget>

namespace zorvane::testing {

/// Saves `widget` as <screenshot folder>/<name>.png; returns the file's path, or an empty
/// text when it could not be written.
inline QString saveScreenshot(QWidget& widget, const QString& name)
{
    QString folder = qEnvironmentVariable("ZORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QStringLiteral(ZORVANE_SOURCE_DIR "/build/screenshots");
    }
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget.grab().save(path, "PNG") ? path : QString();
}

} // namespace zorvane::testing
