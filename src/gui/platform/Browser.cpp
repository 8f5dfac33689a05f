// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/Browser.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "core/common/LogFile.h"
#include "gui/platform/SkinMessage.h"
#include "protocol/CodePage.h"

namespace zorvane::platform {

bool openInBrowser(QWidget* owner, const QUrl& address, const char* page, const QString& failure)
{
    // openUrl() reports only whether a handler could be started, not whether the page loaded.
    if (QDesktopServices::openUrl(address)) {
        return true;
    }
    const QString text = address.toString();
    // The log line, address included, is converted with toAnsi() before it is written.
    WriteLog(QStringLiteral("E1"),
             zorvane::protocol::toAnsi(
                 QStringLiteral("cannot open %1 in a browser: %2").arg(QLatin1String(page), text)));
    // The address fills the failure text's %1, so the user can copy it from the box.
    SkinMessage::ShowMessage(owner, failure.arg(text));
    return false;
}

} // namespace zorvane::platform
