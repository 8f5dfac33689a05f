// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A few threads of their own for work too heavy for a listener's threads (the password
// checks, 64 MiB and some 50 ms each), with a queue of bounded length: work that does not
// fit is refused at once, so that its request can be answered 503 rather than wait without
// end. At most `threads` jobs run at once, so the memory they take is bounded by it; they
// run at a lower priority (niceness 10) than the listeners' threads, so that a flood of
// them slows itself rather than the cheap requests. The destructor runs the work already
// queued, then joins the threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::server {

class WorkPool
{
public:
    WorkPool(unsigned threads, std::size_t queueLimit);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    /// Queues `job` to run on one of the pool's threads; false, without running it, when
    /// every thread is busy and `queueLimit` jobs wait already. A job must not throw.
    bool trySubmit(std::function<void()> job);

private:
    void run();

    const std::size_t m_queueLimit;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::size_t m_idle = 0; ///< threads waiting for a job
    std::vector<std::thread> m_threads;
};

} // namespace zorvane::server
