// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Window handles and synchronous window messages.
//
// A MessageWindow is an object living on the GUI thread that owns an integer window
// handle (never reused within one run) and handlers by message number. Any thread may
// SendMessage to a handle: the handler runs on the GUI thread and the call returns only
// after it has returned. Called on the GUI thread itself the send is a direct call. A
// modal dialog's event loop lets sent messages through.
//
// A send to a handle whose window is gone, or after beginShutdown(), returns
// SendResult::NotDelivered at once; it never blocks and never crashes. Records passed
// by address cross threads by ownership: the sender releases them, the receiver adopts
// them; sendOwned() below handles the 'not delivered' case for the sender.

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

namespace zorvane::platform {

using WindowHandle = std::uint32_t; ///< 0 is no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

enum class SendResult
{
    Delivered,
    NotDelivered
};

/// Handler of one message number; runs on the GUI thread.
using MessageHandler = std::function<void(WParam, LParam)>;

/// Registers a window handle for its lifetime. Create and destroy it on the GUI thread
/// (the thread of the QCoreApplication). Typically a member of a window class.
class MessageWindow
{
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    WindowHandle handle() const { return m_handle; }

    /// Installs the handler for message number `message`, replacing any earlier one.
    void setHandler(unsigned message, MessageHandler handler);

private:
    struct Impl;
    WindowHandle m_handle;
    std::unique_ptr<Impl> m_impl;
};

/// Sends a message and waits until the receiver's handler has returned.
SendResult SendMessage(WindowHandle window, unsigned message, WParam wParam, LParam lParam);

/// True while `window` is registered.
bool IsWindow(WindowHandle window);

/// Issues a fresh handle that no window owns; useful for controls that only need an
/// identity (never reused, never delivered to).
WindowHandle allocateHandle();

/// From now on every send is refused and every waiting sender is released with
/// NotDelivered. Called when the application begins to shut down.
void beginShutdown();

/// True once beginShutdown() was called.
bool isShuttingDown();

/// Accepts sends again after beginShutdown(); lets tests of shutdown run in one process.
void endShutdownForTesting();

/// Number of sends from other threads that wait for their handler right now.
int pendingSendCount();

/// Sends a heap record by address. On delivery the receiver owns it (it adopts it with
/// adoptRecord<T>); when it was not delivered it is freed here.
template <typename T>
SendResult sendOwned(WindowHandle window, unsigned message, WParam wParam,
                     std::unique_ptr<T> record)
{
    T* raw = record.release();
    const SendResult result = SendMessage(window, message, wParam, reinterpret_cast<LParam>(raw));
    if (result == SendResult::NotDelivered) {
        delete raw; // never reached the receiver: ownership stayed with us
    }
    return result;
}

/// Receiver side of sendOwned: takes ownership of the record passed in lParam.
template <typename T> std::unique_ptr<T> adoptRecord(LParam lParam)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}

} // namespace zorvane::platform
