// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Messages.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace {

using namespace zorvane::platform;
using namespace std::chrono_literals;

/// The QCoreApplication whose thread is the GUI thread of these tests.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    // SetUp creates the one QCoreApplication before any test runs, on the thread that runs the
    // tests. That thread is the one whose events processUntil and processEvents deliver. TearDown
    // destroys it after the last test.
    void SetUp() override { m_app = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so both must outlive it. That is why
    // they are members here and not locals of SetUp.
    int m_argc = 1;
    char m_name[16] = "messages_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// The registration runs during static initialisation and googletest takes ownership of the
// environment. The pointer is kept only so the call has somewhere to go.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

/// Counts live instances, so a test sees whether a record was freed.
struct Record
{
    // Each constructor adds one and each destructor takes one away, so a value of 0 after a test
    // shows every Record was freed. Copies are deleted because an implicit copy would skip the
    // increment but still decrement on destruction.
    static inline std::atomic<int> live{0};
    explicit Record(int v) : value(v) { ++live; }
    ~Record() { --live; }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    int value;
};

class Messages : public ::testing::Test
{
protected:
    // endShutdownForTesting runs first, so a test that called beginShutdown does not leave later
    // tests refused. Every spawned thread is then joined, because destroying a joinable
    // std::thread terminates the program.
    void TearDown() override
    {
        endShutdownForTesting();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }

    /// Runs the GUI thread's events until `done` holds (a generous bound guards against a
    /// hang; it is no measure of speed).
    static void processUntil(const std::function<bool()>& done)
    {
        // ASSERT_LT only returns from this helper. The test is marked failed and carries on. Each
        // pass processes events for at most 10 ms before checking `done` again.
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "condition never met";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    /// Waits without processing events until a sender is blocked in SendMessage.
    static void waitForPendingSends(int count)
    {
        // Sleeping instead of processing events keeps a queued send undelivered. The test can then
        // destroy the window or shut down while the sender is still blocked.
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (pendingSendCount() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "sender never blocked";
            std::this_thread::sleep_for(1ms);
        }
    }

    // Threads are kept so TearDown can join them. A test that needs one finished earlier joins it
    // and clears m_threads itself.
    template <typename F> void spawn(F body) { m_threads.emplace_back(std::move(body)); }

    std::vector<std::thread> m_threads;
};

TEST_F(Messages, CrossThreadSendReturnsAfterTheHandlerRanOnTheGuiThread)
{
    MessageWindow window;
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> handled{false};
    std::thread::id handlerThread;
    WParam seenW = 0;
    LParam seenL = 0;
    window.setHandler(2024, [&](WParam w, LParam l) {
        handlerThread = std::this_thread::get_id();
        seenW = w;
        seenL = l;
        handled = true;
    });

    // The sender records whether the handler had already run at the moment SendMessage returned.
    // That shows the cross-thread send waited for the handler. The plain seenW and seenL are read
    // only after `returned` is set.
    std::atomic<bool> returned{false};
    std::atomic<bool> handledBeforeReturn{false};
    // Starting from NotDelivered means a send that never stored its result fails the check.
    SendResult result = SendResult::NotDelivered;
    spawn([&] {
        result = SendMessage(window.handle(), 2024, 7, -42);
        handledBeforeReturn = handled.load();
        returned = true;
    });
    processUntil([&] { return returned.load(); });

    EXPECT_EQ(result, SendResult::Delivered);
    EXPECT_TRUE(handledBeforeReturn);
    EXPECT_EQ(handlerThread, gui);
    EXPECT_EQ(seenW, 7u);
    EXPECT_EQ(seenL, -42);
}

TEST_F(Messages, SendOnTheGuiThreadIsADirectCall)
{
    MessageWindow window;
    int calls = 0;
    window.setHandler(1026, [&](WParam, LParam l) { calls += static_cast<int>(l); });

    // On the GUI thread the handler runs inside SendMessage itself, so `calls` is already 1
    // without any event loop running.
    EXPECT_EQ(SendMessage(window.handle(), 1026, 0, 1), SendResult::Delivered);
    EXPECT_EQ(calls, 1); // no event loop ran
}

TEST_F(Messages, MessageWithoutHandlerIsDeliveredAndIgnored)
{
    MessageWindow window;
    EXPECT_EQ(SendMessage(window.handle(), 999, 0, 0), SendResult::Delivered);
}

TEST_F(Messages, SendToAHandleWithoutWindowIsRefusedAtOnce)
{
    WindowHandle gone = 0;
    {
        MessageWindow window;
        gone = window.handle();
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(IsWindow(0));

    // The results start as Delivered, so each of the three refusals must actually overwrite its
    // slot.
    std::vector<SendResult> results(3, SendResult::Delivered);
    spawn([&] {
        results[0] = SendMessage(gone, 1025, 0, 0);
        results[1] = SendMessage(0, 1025, 0, 0);
        // allocateHandle gives out a handle that was never attached to a window, a third kind of
        // dead handle.
        results[2] = SendMessage(allocateHandle(), 1025, 0, 0);
    });
    m_threads.back().join(); // no event loop needed: nothing waits
    m_threads.clear();
    for (const SendResult r : results) {
        EXPECT_EQ(r, SendResult::NotDelivered);
    }
}

TEST_F(Messages, HandlesAreNeverReused)
{
    WindowHandle last = 0;
    for (int i = 0; i < 20; ++i) {
        MessageWindow window;
        const WindowHandle spare = allocateHandle();
        // Window handles and spare handles strictly increase across iterations. A destroyed
        // window's handle is therefore never handed out again.
        EXPECT_GT(window.handle(), last);
        EXPECT_GT(spare, window.handle());
        EXPECT_FALSE(IsWindow(spare));
        last = spare;
    }
}

TEST_F(Messages, WindowDestroyedWhileASenderWaitsReleasesIt)
{
    auto window = std::make_unique<MessageWindow>();
    bool handlerRan = false;
    window->setHandler(1028, [&](WParam, LParam) { handlerRan = true; });

    std::atomic<bool> returned{false};
    SendResult result = SendResult::Delivered;
    // The handle is captured by value because the window is destroyed while the thread may still
    // be using it.
    spawn([&, handle = window->handle()] {
        result = SendMessage(handle, 1028, 1, 0);
        returned = true;
    });
    // This first ensures the sender is blocked with its message queued. The join below, done
    // without processing events, then shows that destroying the window alone releases the sender.
    waitForPendingSends(1);
    window.reset(); // the message is still queued
    m_threads.back().join();
    m_threads.clear();

    EXPECT_TRUE(returned);
    EXPECT_EQ(result, SendResult::NotDelivered);
    // The queued message is processed after the window is gone, and the handler must not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(pendingSendCount(), 0);
}

TEST_F(Messages, ShutdownReleasesWaitingSendersAndRefusesLaterOnes)
{
    MessageWindow window;
    bool handlerRan = false;
    window.setHandler(1025, [&](WParam, LParam) { handlerRan = true; });

    SendResult result = SendResult::Delivered;
    spawn([&] { result = SendMessage(window.handle(), 1025, 1, 0); });
    waitForPendingSends(1);
    // beginShutdown alone frees the blocked sender; no event loop runs before the join.
    beginShutdown();
    m_threads.back().join();
    m_threads.clear();
    EXPECT_EQ(result, SendResult::NotDelivered);
    EXPECT_TRUE(isShuttingDown());

    // the queued message is dropped, and even a direct send is refused now
    QCoreApplication::processEvents();
    EXPECT_EQ(SendMessage(window.handle(), 1025, 1, 0), SendResult::NotDelivered);
    EXPECT_FALSE(handlerRan);
}

TEST_F(Messages, SendOwnedFreesTheRecordItCouldNotDeliver)
{
    ASSERT_EQ(Record::live, 0);
    // A handle with no window refuses at once, and the record is freed without reaching any
    // handler.
    EXPECT_EQ(sendOwned(allocateHandle(), 1028, 1, std::make_unique<Record>(1)),
              SendResult::NotDelivered);
    EXPECT_EQ(Record::live, 0);

    auto window = std::make_unique<MessageWindow>();
    spawn([&, handle = window->handle()] {
        sendOwned(handle, 1028, 1, std::make_unique<Record>(2));
    });
    waitForPendingSends(1);
    // Here the record sits in a queued send when its window is destroyed. Destroying the window
    // must free it as well.
    window.reset();
    m_threads.back().join();
    m_threads.clear();
    EXPECT_EQ(Record::live, 0);
}

TEST_F(Messages, ReceiverAdoptsADeliveredRecord)
{
    MessageWindow window;
    int received = 0;
    window.setHandler(2024, [&](WParam, LParam l) {
        // adoptRecord takes ownership of the record that `l` carries. The unique_ptr frees it when
        // the handler returns, so live is 0 afterwards.
        const std::unique_ptr<Record> record = adoptRecord<Record>(l);
        received = record->value;
    });
    std::atomic<bool> done{false};
    SendResult result = SendResult::NotDelivered;
    spawn([&] {
        result = sendOwned(window.handle(), 2024, 0, std::make_unique<Record>(5));
        done = true;
    });
    processUntil([&] { return done.load(); });
    EXPECT_EQ(result, SendResult::Delivered);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(Record::live, 0);
}

TEST_F(Messages, ANestedEventLoopLetsSendsThrough)
{
    // The handler of the first message waits in a nested loop (as a modal message box
    // does) for a second message sent from another thread.
    MessageWindow window;
    std::atomic<bool> secondHandled{false};
    QEventLoop* nested = nullptr;
    window.setHandler(2, [&](WParam, LParam) {
        secondHandled = true;
        // `nested` is set before the second sender is spawned, so the handler for message 2 can
        // always quit the loop. Handler 1 returns only once that loop quits. The test therefore
        // finishes only if the second send is delivered inside the nested loop.
        if (nested != nullptr) {
            nested->quit();
        }
    });
    window.setHandler(1, [&](WParam, LParam) {
        QEventLoop loop;
        nested = &loop;
        spawn([&] { SendMessage(window.handle(), 2, 0, 0); });
        loop.exec();
        nested = nullptr;
    });

    std::atomic<bool> done{false};
    spawn([&] {
        SendMessage(window.handle(), 1, 0, 0);
        done = true;
    });
    processUntil([&] { return done.load(); });
    EXPECT_TRUE(secondHandled);
}

TEST_F(Messages, ManyThreadsSendingAtOnceAreAllDeliveredInTheirOrder)
{
    constexpr int kThreads = 8;
    constexpr int kMessages = 100;
    MessageWindow window;
    std::vector<std::vector<int>> seen(kThreads);
    window.setHandler(1025, [&](WParam w, LParam l) {
        // `l` carries the sending thread's index and `w` its sequence number. `seen` is written
        // only by the handler on the GUI thread, so it needs no lock.
        seen[static_cast<size_t>(l)].push_back(static_cast<int>(w));
    });

    std::atomic<int> finished{0};
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
        spawn([&, t] {
            for (int i = 0; i < kMessages; ++i) {
                if (SendMessage(window.handle(), 1025, static_cast<WParam>(i), t) !=
                    SendResult::Delivered) {
                    ++refused;
                }
            }
            ++finished;
        });
    }
    processUntil([&] { return finished == kThreads; });

    EXPECT_EQ(refused, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(kMessages));
        for (int i = 0; i < kMessages; ++i) {
            // Each thread's 100 messages must arrive as 0 to 99 in order. Messages from different
            // threads may interleave freely.
            EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
        }
    }
}

} // namespace
