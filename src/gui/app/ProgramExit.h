// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The end of the program, once its event loop has returned.

/// Refuses every further worker message, empties SearchObjList and returns
/// `exitCode`. When worker threads still run it does not wait for them: it flushes the
/// output streams and ends the process at once, so that nothing runs after exit.
int LeaveProgram(int exitCode);
