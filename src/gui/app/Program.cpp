// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/Program.h"

#include "gui/app/MainForm.h"
#include "gui/app/ProgramExit.h"
#include "gui/platform/Application.h"

int RunProgram()
{
    using zorvane::platform::Application;
    TMainForm MainForm; // shows the login window while it is created
    if (Application::Terminated()) {
        return LeaveProgram(0); // the login window was closed without a login
    }
    MainForm.show();
    return LeaveProgram(Application::exec());
}
