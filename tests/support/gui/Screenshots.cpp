// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/gui/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zorvane::testing {

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("ZORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QStringLiteral(ZORVANE_SOURCE_DIR "/build/screenshots");
    }
    return QDir().mkpath(folder) ? folder : QString();
}

QString saveScreenshot(const QPixmap& picture, const QString& name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path : QString();
}

QString saveScreenshot(QWidget& widget, const QString& name)
{
    // Layouts asked for but not yet run are run first, as the event loop runs them before
    // it paints: the picture shows what the user sees, not a list caught between two layouts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return saveScreenshot(widget.grab(), name);
}

} // namespace zorvane::testing
