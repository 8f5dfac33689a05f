// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The course of the program once its application object exists.

/// Creates the main window (which shows the login window first), runs the event loop
/// when the login succeeded, and ends the program (LeaveProgram). Returns the exit code.
int RunProgram();
