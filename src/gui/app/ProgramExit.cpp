// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ProgramExit.h"

#include <cstdio>
#include <cstdlib>

#include "core/common/SearchObjList.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"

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
