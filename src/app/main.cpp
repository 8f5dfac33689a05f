// The desktop client: log in, then search.

#include "app/MainForm.h"
#include "app/ProgramExit.h"
#include "platform/Application.h"

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    TMainForm MainForm; // shows the login window while it is created
    if (zorvane::platform::Application::Terminated()) {
        return LeaveProgram(0);
    }
    MainForm.show();
    return LeaveProgram(zorvane::platform::Application::exec());
}
