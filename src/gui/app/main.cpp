// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop client: log in, then search.

#include <cstdio>
#include <string>
#include <vector>

#include <QIcon>

#include "core/common/ClientCommandLine.h"
#include "core/common/LogFile.h"
#include "gui/app/Program.h"
#include "gui/platform/Application.h"

int main(int argc, char** argv)
{
    // --version and --help are answered without a display.
    if (const auto answer =
            ClientCommandLineAnswer(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    zorvane::platform::Application app(argc, argv);
    // What the desktop entry names: X11 window managers match the windows by their class,
    // which Qt takes from the application name (StartupWMClass=zorvane, whatever the
    // program file is called); Wayland compositors and docks by the desktop file name. The
    // icon comes from the icon theme when Zorvane is installed.
    QCoreApplication::setApplicationName(QStringLiteral("zorvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvane.Zorvane"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.zorvane.Zorvane")));
    // The logs hold search keywords: none is kept longer than it may help with a failure.
    RemoveOldLogs();
    return RunProgram();
}
