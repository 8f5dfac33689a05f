// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/WorkPool.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace zorvane::server {

namespace {

constexpr int kNiceness = 10;

} // namespace

WorkPool::WorkPool(unsigned threads, std::size_t queueLimit) : m_queueLimit(queueLimit)
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

WorkPool::~WorkPool()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

bool WorkPool::trySubmit(std::function<void()> job)
{
    {
        const std::lock_guard guard(m_lock);
        // Idle threads take a job each at once; beyond them, `queueLimit` may wait.
        if (m_stopping || m_queue.size() >= m_queueLimit + m_idle) {
            return false;
        }
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkPool::run()
{
    // Behind the listeners' threads for the processor: a flood of heavy work slows itself,
    // not the cheap requests. (On Linux the niceness is the thread's own.)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(m_lock);
            ++m_idle;
            m_wake.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
            --m_idle;
            if (m_queue.empty()) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

} // namespace zorvane::server
