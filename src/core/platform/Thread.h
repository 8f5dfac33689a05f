// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A worker thread that frees itself when its body ends.
//
// Create the object (suspended: nothing runs yet), set its inputs, then hand it to
// Thread::start(), which takes ownership; the thread deletes the object after
// Execute() returns. Running threads are counted so that shutdown and tests can tell
// whether any are left.

#include <chrono>
#include <memory>

namespace zorvane::platform {

class Thread
{
public:
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts a suspended thread once; ownership passes to the running thread.
    static void start(std::unique_ptr<Thread> thread);

    /// Number of started threads whose body has not ended yet.
    static int activeCount();

    /// Waits until no thread runs or `timeout` passes; true when none runs.
    static bool waitForAll(std::chrono::milliseconds timeout);

protected:
    Thread() = default;

    /// The thread body. Must not throw: catch every error inside.
    virtual void Execute() = 0;
};

} // namespace zorvane::platform
