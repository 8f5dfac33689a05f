#include "app/ProgramExit.h"

#include <cstdio>
#include <cstdlib>

#include "common/SearchObjList.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

int LeaveProgram(int exitCode)
{
    zorvane::platform::beginShutdown();
    SearchObjList.Clear();
    if (zorvane::platform::Thread::activeCount() > 0) {
        // Workers cannot be cancelled; ending the process here keeps them from running
        // into destroyed windows and settings.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
