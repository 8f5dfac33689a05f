// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Thread.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace zorvane::platform {
namespace {

/// Count of running threads. Never destroyed: detached threads may end while the
/// process runs its static destructors.
struct ThreadCount
{
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

ThreadCount& threadCount()
{
    // Allocated on the heap and never deleted.
    static ThreadCount* const count = new ThreadCount; // intentionally never destroyed
    return *count;
}

} // namespace

void Thread::start(std::unique_ptr<Thread> thread)
{
    // A null thread starts nothing and leaves the count unchanged.
    if (!thread) {
        return;
    }
    ThreadCount& count = threadCount();
    {
        std::lock_guard lock(count.mutex);
        // Counted before the thread exists, so a waitForAll() right after start() already sees it.
        ++count.running;
    }
    try {
        // The detached thread owns the Thread object; nothing ever joins it.
        std::thread([body = std::move(thread)]() mutable {
            try {
                body->Execute();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "zorvane: worker thread ended by an error: %s\n",
                             error.what());
            } catch (...) {
                std::fprintf(stderr, "zorvane: worker thread ended by an unknown error\n");
            }
            body.reset(); // the thread frees itself before it counts as ended
            ThreadCount& done = threadCount();
            std::lock_guard lock(done.mutex);
            // Only the last thread to end wakes the waiters.
            if (--done.running == 0) {
                done.idle.notify_all();
            }
        }).detach();
    } catch (...) {
        // std::thread could not be created: the count is undone and the error rethrown, and the
        // Thread object is destroyed with the lambda.
        std::lock_guard lock(count.mutex);
        if (--count.running == 0) {
            count.idle.notify_all();
        }
        throw;
    }
}

int Thread::activeCount()
{
    ThreadCount& count = threadCount();
    std::lock_guard lock(count.mutex);
    return count.running;
}

bool Thread::waitForAll(std::chrono::milliseconds timeout)
{
    ThreadCount& count = threadCount();
    std::unique_lock lock(count.mutex);
    // True once no thread runs. False when the timeout passes with threads still running; a zero
    // timeout only checks.
    return count.idle.wait_for(lock, timeout, [&] { return count.running == 0; });
}

} // namespace zorvane::platform
