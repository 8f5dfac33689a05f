// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/WorkPool.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace zorvane::server {

WorkPool::WorkPool(std::string name, Bounds bounds) : m_name(std::move(name)), m_bounds(bounds)
{
    // At least one thread starts even when `threads` is 0. Each thread runs run() until the
    // destructor makes it leave.
    for (unsigned i = 0; i < std::max(1u, m_bounds.threads); ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

WorkPool::~WorkPool()
{
    {
        const std::lock_guard guard(m_lock);
        // Setting m_closed here too makes trySubmit refuse work that arrives while the queue
        // drains. m_stopping lets each thread leave once nothing waits, so the joins below return
        // only after every queued job has run; no drop function is called on this path.
        m_closed = true;
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

WorkPool::Admission WorkPool::trySubmit(const std::string& subject, Job job)
{
    {
        const std::lock_guard guard(m_lock);
        if (m_closed) {
            return Admission::Closed;
        }
        const auto found = m_subjects.find(subject);
        // A subject may hold at most max(1, runningPerSubject) + queuePerSubject jobs, running and
        // waiting together. With 2 and 3, a subject already holding 5 is refused.
        if (found != m_subjects.end() &&
            found->second.running + found->second.waiting.size() >=
                std::max(1u, m_bounds.runningPerSubject) + m_bounds.queuePerSubject) {
            return Admission::SubjectFull;
        }
        // Idle threads take a job each at once; beyond them, `queue` may wait.
        if (m_waiting >= m_bounds.queue + m_idle) {
            return Admission::Full;
        }
        // operator[] creates the subject when it holds nothing yet. A subject joins m_turns only
        // when its queue was empty, which keeps it there at most once and puts a returning subject
        // at the back of the round.
        Subject& mine = m_subjects[subject];
        if (mine.waiting.empty()) {
            m_turns.push_back(subject);
        }
        mine.waiting.push_back(std::move(job));
        ++m_waiting;
    }
    // The notification comes after the lock is released, so the woken thread does not block on
    // m_lock at once.
    m_wake.notify_one();
    return Admission::Queued;
}

void WorkPool::close()
{
    // The jobs are moved out under the lock, and their drop functions run after it is released, so
    // a drop that calls load() or trySubmit does not deadlock on m_lock.
    std::vector<Job> dropped;
    {
        const std::lock_guard guard(m_lock);
        m_closed = true;
        for (const std::string& name : m_turns) {
            Subject& subject = m_subjects.at(name);
            std::move(subject.waiting.begin(), subject.waiting.end(), std::back_inserter(dropped));
            subject.waiting.clear();
        }
        m_turns.clear();
        m_waiting = 0;
        // Subjects with jobs running stay, because run() holds an iterator to each until its job
        // ends and then decrements the count. A second call finds m_turns empty and drops nothing.
        std::erase_if(m_subjects, [](const auto& entry) { return entry.second.running == 0; });
    }
    m_wake.notify_all();
    for (Job& job : dropped) {
        if (job.drop) {
            job.drop();
        }
    }
}

WorkPool::Load WorkPool::load() const
{
    const std::lock_guard guard(m_lock);
    Load load;
    load.waiting = m_waiting;
    for (const auto& [name, subject] : m_subjects) {
        load.running += subject.running;
    }
    return load;
}

WorkPool::Subjects::iterator WorkPool::nextTurn()
{
    // This uses the same floor of 1 as trySubmit. Every name in m_turns has an entry in
    // m_subjects, so find never returns end() here. A subject already at its running limit is
    // passed over, and the next one in the round gets the thread.
    const unsigned running = std::max(1u, m_bounds.runningPerSubject);
    for (const std::string& name : m_turns) {
        const auto subject = m_subjects.find(name);
        if (subject->second.running < running) {
            return subject;
        }
    }
    return m_subjects.end();
}

void WorkPool::run()
{
    if (m_bounds.niceness != 0) {
        // On Linux the niceness is the thread's own.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), m_bounds.niceness);
    }
    for (;;) {
        Job job;
        Subjects::iterator subject;
        {
            std::unique_lock guard(m_lock);
            ++m_idle;
            // The thread counts as idle while it waits, which widens the total queue that
            // trySubmit allows. It leaves only when stopping and nothing waits. While jobs wait
            // but every waiting subject is at its running limit, it keeps waiting until a
            // finishing job notifies.
            m_wake.wait(guard, [this] {
                return (m_stopping && m_waiting == 0) || nextTurn() != m_subjects.end();
            });
            --m_idle;
            subject = nextTurn();
            if (subject == m_subjects.end()) {
                return; // stopping, and nothing waits
            }
            // The subject's turn is taken: it goes to the back of the round.
            m_turns.erase(std::find(m_turns.begin(), m_turns.end(), subject->first));
            job = std::move(subject->second.waiting.front());
            subject->second.waiting.pop_front();
            ++subject->second.running;
            --m_waiting;
            if (!subject->second.waiting.empty()) {
                m_turns.push_back(subject->first);
            }
            if (m_stopping && m_waiting == 0) {
                m_wake.notify_all(); // the idle threads may leave
            }
        }
        job.run();
        job = {}; // what the job holds goes before its subject counts it done
        {
            const std::lock_guard guard(m_lock);
            // The iterator taken before the job ran is still valid. Only close() and this block
            // erase subjects, and neither erases one whose running count is above 0.
            --subject->second.running;
            if (!subject->second.waiting.empty()) {
                // Its next job may run now, on an idle thread if this one takes another's.
                m_wake.notify_one();
            } else if (subject->second.running == 0) {
                // A subject with nothing running or waiting is removed, so m_subjects holds only
                // subjects with work.
                m_subjects.erase(subject);
            }
        }
    }
}

} // namespace zorvane::server
