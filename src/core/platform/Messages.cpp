// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/Messages.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <QCoreApplication>
#include <QEvent>

namespace zorvane::platform {
namespace {

/// The state one cross-thread send waits on. The event that carries it runs the handler
/// only while the state is still pending; a send released by shutdown or by the loss of
/// its window never reaches the handler afterwards.
class PendingSend
{
public:
    /// Called on the GUI thread before the handler runs; false when already released.
    bool begin()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::Pending) {
            return false;
        }
        m_phase = Phase::Running;
        return true;
    }

    void finish(SendResult result)
    {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Finished;
        m_result = result;
        m_finished.notify_all();
    }

    /// Releases the sender with NotDelivered unless the handler has started already.
    void releaseIfPending()
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::Pending) {
            m_phase = Phase::Finished;
            m_result = SendResult::NotDelivered;
            m_finished.notify_all();
        }
    }

    SendResult wait()
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_phase == Phase::Finished; });
        return m_result;
    }

private:
    enum class Phase
    {
        Pending,
        Running,
        Finished
    };
    std::mutex m_mutex;
    std::condition_variable m_finished;
    Phase m_phase = Phase::Pending;
    SendResult m_result = SendResult::NotDelivered;
};

QEvent::Type messageEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

/// A sent message on its way to the GUI thread. Qt deletes undelivered events when their
/// receiver goes away; the sender is then released with NotDelivered.
class MessageEvent : public QEvent
{
public:
    MessageEvent(std::shared_ptr<PendingSend> pending, unsigned message, WParam wParam,
                 LParam lParam)
        : QEvent(messageEventType()), m_pending(std::move(pending)), m_message(message),
          m_wParam(wParam), m_lParam(lParam)
    {}
    ~MessageEvent() override { m_pending->releaseIfPending(); }

    PendingSend& pending() const { return *m_pending; }
    unsigned message() const { return m_message; }
    WParam wParam() const { return m_wParam; }
    LParam lParam() const { return m_lParam; }

private:
    std::shared_ptr<PendingSend> m_pending;
    unsigned m_message;
    WParam m_wParam;
    LParam m_lParam;
};

/// The GUI-thread object that receives a window's messages and runs its handlers.
class Receiver : public QObject
{
public:
    void setHandler(unsigned message, MessageHandler handler)
    {
        m_handlers[message] = std::move(handler);
    }

    void dispatch(unsigned message, WParam wParam, LParam lParam)
    {
        const auto it = m_handlers.find(message);
        if (it == m_handlers.end()) {
            return; // no handler: the message is delivered and ignored
        }
        const MessageHandler handler = it->second; // the handler may replace itself
        handler(wParam, lParam);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != messageEventType()) {
            return QObject::event(event);
        }
        auto* message = static_cast<MessageEvent*>(event);
        PendingSend& pending = message->pending();
        if (!pending.begin()) {
            return true; // the sender was released meanwhile
        }
        // Release the sender however the handler ends (an error thrown by it travels on
        // to the application's handling of errors).
        struct Done
        {
            PendingSend& pending;
            ~Done() { pending.finish(SendResult::Delivered); }
        } done{pending};
        dispatch(message->message(), message->wParam(), message->lParam());
        return true;
    }

private:
    std::unordered_map<unsigned, MessageHandler> m_handlers;
};

struct Registration
{
    Receiver* receiver;
    std::thread::id thread;
};

/// Every registered window and every send in flight. Never destroyed: a worker may still
/// send while the process runs its static destructors.
class Registry
{
public:
    static Registry& instance()
    {
        static Registry* const registry = new Registry; // intentionally never destroyed
        return *registry;
    }

    WindowHandle allocate() { return m_next.fetch_add(1); }

    void add(WindowHandle handle, Receiver* receiver)
    {
        std::lock_guard lock(m_mutex);
        m_windows[handle] = Registration{receiver, std::this_thread::get_id()};
    }

    void remove(WindowHandle handle)
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(handle);
    }

    bool contains(WindowHandle handle)
    {
        std::lock_guard lock(m_mutex);
        return m_windows.count(handle) != 0;
    }

    SendResult send(WindowHandle handle, unsigned message, WParam wParam, LParam lParam)
    {
        std::unique_lock lock(m_mutex);
        if (m_shuttingDown) {
            return SendResult::NotDelivered;
        }
        const auto it = m_windows.find(handle);
        if (it == m_windows.end()) {
            return SendResult::NotDelivered;
        }
        Receiver* const receiver = it->second.receiver;
        if (it->second.thread == std::this_thread::get_id()) {
            // On the window's own thread nothing can destroy it before the call: direct.
            lock.unlock();
            receiver->dispatch(message, wParam, lParam);
            return SendResult::Delivered;
        }
        auto pending = std::make_shared<PendingSend>();
        m_inFlight.insert(pending);
        // Posted under the lock so that the window cannot go away in between; Qt takes
        // ownership of the event.
        QCoreApplication::postEvent(receiver, new MessageEvent(pending, message, wParam, lParam));
        lock.unlock();

        const SendResult result = pending->wait();
        lock.lock();
        m_inFlight.erase(pending);
        return result;
    }

    void beginShutdown()
    {
        std::lock_guard lock(m_mutex);
        m_shuttingDown = true;
        for (const auto& pending : m_inFlight) {
            pending->releaseIfPending();
        }
    }

    bool shuttingDown()
    {
        std::lock_guard lock(m_mutex);
        return m_shuttingDown;
    }

    int inFlight()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_inFlight.size());
    }

    void endShutdown()
    {
        std::lock_guard lock(m_mutex);
        m_shuttingDown = false;
    }

private:
    Registry() = default;

    std::mutex m_mutex;
    std::unordered_map<WindowHandle, Registration> m_windows;
    std::unordered_set<std::shared_ptr<PendingSend>> m_inFlight;
    bool m_shuttingDown = false;
    std::atomic<WindowHandle> m_next{0x10000};
};

} // namespace

struct MessageWindow::Impl
{
    Receiver receiver;
};

MessageWindow::MessageWindow()
    : m_handle(Registry::instance().allocate()), m_impl(std::make_unique<Impl>())
{
    // Should the application end without beginShutdown(), its end still releases every
    // waiting sender.
    static std::once_flag releaseAtExit;
    std::call_once(releaseAtExit, [] { qAddPostRoutine(&beginShutdown); });
    Registry::instance().add(m_handle, &m_impl->receiver);
}

MessageWindow::~MessageWindow()
{
    Registry::instance().remove(m_handle);
    // Destroying the receiver deletes the messages still queued for it, which releases
    // their senders with NotDelivered.
    m_impl.reset();
}

void MessageWindow::setHandler(unsigned message, MessageHandler handler)
{
    m_impl->receiver.setHandler(message, std::move(handler));
}

SendResult SendMessage(WindowHandle window, unsigned message, WParam wParam, LParam lParam)
{
    return Registry::instance().send(window, message, wParam, lParam);
}

bool IsWindow(WindowHandle window)
{
    return window != 0 && Registry::instance().contains(window);
}

WindowHandle allocateHandle()
{
    return Registry::instance().allocate();
}

void beginShutdown()
{
    Registry::instance().beginShutdown();
}

bool isShuttingDown()
{
    return Registry::instance().shuttingDown();
}

void endShutdownForTesting()
{
    Registry::instance().endShutdown();
}

int pendingSendCount()
{
    return Registry::instance().inFlight();
}

} // namespace zorvane::platform
