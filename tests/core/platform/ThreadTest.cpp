// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using zorvane::platform::Thread;
using namespace std::chrono_literals;

/// A body that waits for a gate, records that it ran, and counts its own destruction.
class GatedThread : public Thread
{
public:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> ran{0};
        std::atomic<int> destroyed{0};

        void release()
        {
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    };

    GatedThread(Shared& shared, bool fail) : m_shared(shared), m_fail(fail) {}
    ~GatedThread() override { ++m_shared.destroyed; }

protected:
    void Execute() override
    {
        std::unique_lock lock(m_shared.mutex);
        m_shared.opened.wait(lock, [this] { return m_shared.open; });
        ++m_shared.ran;
        if (m_fail) {
            throw std::runtime_error("body failed"); // a fault of the body, contained
        }
    }

private:
    Shared& m_shared;
    bool m_fail;
};

TEST(Thread, RunsTheBodyAndFreesItself)
{
    GatedThread::Shared shared;
    constexpr int kThreads = 5;
    for (int i = 0; i < kThreads; ++i) {
        Thread::start(std::make_unique<GatedThread>(shared, i == 0));
    }
    EXPECT_EQ(Thread::activeCount(), kThreads); // all held at the gate
    EXPECT_FALSE(Thread::waitForAll(1ms));

    shared.release();
    ASSERT_TRUE(Thread::waitForAll(60s));
    EXPECT_EQ(Thread::activeCount(), 0);
    EXPECT_EQ(shared.ran, kThreads);
    EXPECT_EQ(shared.destroyed, kThreads); // freed before it stops counting as running
}

TEST(Thread, StartingNothingIsHarmless)
{
    Thread::start(nullptr);
    EXPECT_TRUE(Thread::waitForAll(0ms));
}

} // namespace
