// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A few threads of their own for work too heavy for a listener's threads (password checks,
// 64 MiB and some 50 ms each; searches), shared fairly between the clients that ask for it.
//
// Each job belongs to a subject (the client's address, IPv6 counting as its /64, see
// ClientAddress.h). Jobs wait in one queue per subject, and the threads serve the subjects
// in turn: one job of each subject that has work waiting, then round again, so that a client
// with many requests in flight gets one turn per round while the others' requests go first.
// A subject also runs no more than `runningPerSubject` jobs at once, so that the threads
// left are free for the others when they come, even while one client keeps all of its own
// busy. The queues are bounded, per subject and in all: work that does not fit is refused
// at once, with the reason, so that its request can be answered 429 or 503 rather than wait
// without end. At most `threads` jobs run at once, so the memory they take is bounded by it.
//
// close() refuses new work and drops the work still waiting (its drop function runs, to
// answer the request); the jobs running finish. The destructor runs the work still queued,
// then joins the threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::server {

class WorkPool
{
public:
    struct Bounds
    {
        unsigned threads = 1;
        /// Jobs waiting in all (besides one per idle thread, which starts at once).
        std::size_t queue = 0;
        /// Jobs one subject may hold, running or waiting, besides those it may run.
        std::size_t queuePerSubject = 0;
        /// Jobs of one subject running at once (at least 1).
        unsigned runningPerSubject = 1;
        /// The threads' niceness: above 0 puts the work behind the listeners' threads, so
        /// that a flood of it slows itself rather than the cheap requests.
        int niceness = 0;
    };

    /// Whether a job was taken.
    enum class Admission
    {
        Queued,
        SubjectFull, ///< the subject holds as many jobs as it may
        Full,        ///< the queue in all is full
        Closed,      ///< the pool no longer takes work (close())
    };

    /// A job: `run` does the work on one of the pool's threads; `drop`, when the work is
    /// dropped by close() before it started, runs instead, on the thread calling close().
    /// Neither may throw.
    struct Job
    {
        std::function<void()> run;
        std::function<void()> drop;
    };

    /// `name` tells the pool's refusals apart in the metrics ("password", "search").
    WorkPool(std::string name, Bounds bounds);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    /// Queues `job` for `subject`; anything but Queued means it was not taken and neither
    /// of its functions will run.
    Admission trySubmit(const std::string& subject, Job job);

    /// Takes no more work and drops the work waiting; returns once every drop has run.
    /// Jobs running go on. Idempotent.
    void close();

    const std::string& name() const { return m_name; }

    /// Jobs running and waiting now, of every subject.
    struct Load
    {
        std::size_t running = 0;
        std::size_t waiting = 0;
    };
    Load load() const;

private:
    struct Subject
    {
        std::deque<Job> waiting;
        unsigned running = 0;
    };
    using Subjects = std::map<std::string, Subject>;

    void run();
    /// The subject whose turn it is and that may run one more job; end() when none.
    Subjects::iterator nextTurn();

    const std::string m_name;
    const Bounds m_bounds;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    /// Subjects holding work, running or waiting; a subject goes when it holds none.
    Subjects m_subjects;
    /// The subjects with work waiting, in the order of their turns; each at most once.
    std::deque<std::string> m_turns;
    std::size_t m_waiting = 0; ///< jobs waiting, of every subject
    std::size_t m_idle = 0;    ///< threads waiting for a job
    bool m_closed = false;     ///< close(): no more work taken
    bool m_stopping = false;   ///< the destructor: threads leave once nothing waits
    std::vector<std::thread> m_threads;
};

} // namespace zorvane::server
