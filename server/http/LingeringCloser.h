// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Closes connections the way a refusal needs: a client still sending its request when
// the server refused it (a body too large, a head it cannot take) would get a reset in
// place of the refusal if the socket were closed with its bytes unread, and a reset makes
// its system drop the refusal it had not read yet. The closer shuts the writing half, so
// the client sees the end of the reply, then reads and drops what still arrives until the
// client closes, a time or an amount is spent, and only then closes. It holds a bounded
// number of sockets; past that, a socket is closed at once, as without the closer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::server {

/// How much lingering one closer does.
struct LingeringLimits
{
    std::size_t sockets = 64;             ///< lingering at once
    std::chrono::milliseconds time{2000}; ///< per socket
    std::size_t bytes = 4 * 1024 * 1024;  ///< read and dropped per socket
};

class LingeringCloser
{
public:
    using Limits = LingeringLimits;

    explicit LingeringCloser(Limits limits = {});
    /// Closes every socket it still holds at once.
    ~LingeringCloser();
    LingeringCloser(const LingeringCloser&) = delete;
    LingeringCloser& operator=(const LingeringCloser&) = delete;

    /// Takes `fd` (a descriptor of its own, e.g. a dup of the library's) and closes it
    /// when the client is done or a limit is reached.
    void adopt(int fd);

    /// Sockets held now.
    std::size_t holding() const;

private:
    struct Socket
    {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        std::size_t read = 0;
    };

    void run();

    const Limits m_limits;
    mutable std::mutex m_lock;
    std::vector<Socket> m_adopted; ///< handed over, not yet watched
    std::size_t m_held = 0;
    bool m_stopping = false;
    int m_wake[2] = {-1, -1}; ///< a pipe that wakes the watcher
    std::thread m_watcher;
};

} // namespace zorvane::server
