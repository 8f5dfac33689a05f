// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One powerful search of the search session: the message handle its worker reports to,
// and the request by which the session stops it. A stopped run passes nothing on; destroying
// the run refuses every later message of its worker, which then ends quietly.

#include <functional>
#include <memory>

#include "core/platform/Messages.h"
#include "core/workers/StopRequest.h"

class PowerSearchRun
{
public:
    using Handler = std::function<void(zorvane::platform::WParam, zorvane::platform::LParam)>;

    /// `threadOver` gets the worker's message 1025, `pageProgress` its message 1029, both
    /// only until the run is stopped.
    PowerSearchRun(Handler threadOver, Handler pageProgress);
    ~PowerSearchRun(); ///< asks the worker to stop
    PowerSearchRun(const PowerSearchRun&) = delete;
    PowerSearchRun& operator=(const PowerSearchRun&) = delete;

    /// The handle to give the worker as its main handle.
    zorvane::platform::WindowHandle handle() const { return m_window.handle(); }
    /// The request to give the worker.
    std::shared_ptr<const StopRequest> stopRequest() const { return m_stop; }

    /// Asks the worker to stop after the page in flight; its later messages are dropped.
    void stop();
    bool stopped() const { return m_stop->requested(); }
    /// True once the worker sent its end (AllPagesRead, Failed or NothingFound).
    bool ended() const { return m_ended; }
    /// True while one of its messages is being handled: the run must not go now.
    bool busy() const { return m_busy > 0; }

private:
    void receive(const Handler& handler, zorvane::platform::WParam wParam,
                 zorvane::platform::LParam lParam, bool threadOver);

    std::shared_ptr<StopRequest> m_stop = std::make_shared<StopRequest>();
    Handler m_threadOver;
    Handler m_pageProgress;
    bool m_ended = false;
    int m_busy = 0;
    zorvane::platform::MessageWindow m_window; // last: goes first, before the handlers
};
