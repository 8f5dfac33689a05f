// The desktop client: log in, then search.

#include <cstdio>
#include <string>
#include <vector>

#include "app/ClientCommandLine.h"
#include "app/Program.h"
#include "platform/Application.h"

int main(int argc, char** argv)
{
    // --version and --help are answered without a display.
    if (const auto answer =
            ClientCommandLineAnswer(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    zorvane::platform::Application app(argc, argv);
    // Lets Wayland compositors and docks match the windows to the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvane.Zorvane"));
    return RunProgram();
}
