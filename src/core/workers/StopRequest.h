// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A request to stop a running search, shared by the window that asks and the worker that
// checks it at its safe points (between pages). The worker is never killed: it ends on
// its own at the next check.

#include <atomic>

class StopRequest
{
public:
    void request() noexcept { m_requested.store(true, std::memory_order_release); }
    bool requested() const noexcept { return m_requested.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_requested{false};
};
