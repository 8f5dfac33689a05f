// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/LingeringCloser.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvane::server {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

LingeringCloser::LingeringCloser(Limits limits) : m_limits(limits)
{
    // The pipe is non-blocking so that the write in adopt never blocks under the lock, and the
    // drain loop in run stops at EAGAIN.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1; // without a watcher every socket closes at once
        return;
    }
    // The thread starts last, after m_wake is set, because run reads the pipe and the other
    // members.
    m_watcher = std::thread([this] { run(); });
}

LingeringCloser::~LingeringCloser()
{
    {
        const std::lock_guard guard(m_lock);
        // The flag is set under the lock, so run sees it at its next check at the top of its loop.
        m_stopping = true;
    }
    if (m_watcher.joinable()) {
        // A byte on the pipe ends the watcher's poll at once, so the join does not wait for a
        // deadline or the 60 s cap.
        const char wake = 1;
        (void)::write(m_wake[1], &wake, 1);
        m_watcher.join();
    }
    // Sockets still in m_adopted were handed over after the watcher's last pickup. The ones it was
    // watching are closed by run itself when it leaves.
    for (const Socket& socket : m_adopted) {
        ::close(socket.fd);
    }
    for (const int fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void LingeringCloser::adopt(int fd)
{
    // The client learns that the reply is complete; what it still sends is read below.
    ::shutdown(fd, SHUT_WR);
    {
        const std::lock_guard guard(m_lock);
        // The socket is held only when the watcher exists, the closer is not stopping and fewer
        // than m_limits.sockets are held. m_held counts both pending and watched sockets, and only
        // run lowers it.
        if (m_watcher.joinable() && !m_stopping && m_held < m_limits.sockets) {
            // The socket is made non-blocking so the drain loop reads until EAGAIN without
            // stalling the watcher on one socket.
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            // The deadline is fixed at adoption: with the default 2000 ms, a socket adopted at
            // time t is closed by t + 2 s at the latest.
            m_adopted.push_back({fd, Clock::now() + m_limits.time, 0});
            ++m_held;
            // The wake puts the new socket into the next poll, and its deadline into the timeout,
            // at once.
            const char wake = 1;
            (void)::write(m_wake[1], &wake, 1);
            return;
        }
    }
    ::close(fd);
}

std::size_t LingeringCloser::holding() const
{
    const std::lock_guard guard(m_lock);
    return m_held;
}

void LingeringCloser::run()
{
    // watched is touched only by this thread, so it needs no lock. Handed-over sockets move in
    // from m_adopted at the top of each round.
    std::vector<Socket> watched;
    std::vector<pollfd> polled;
    char drop[16384];
    while (true) {
        {
            const std::lock_guard guard(m_lock);
            if (m_stopping) {
                break;
            }
            watched.insert(watched.end(), m_adopted.begin(), m_adopted.end());
            m_adopted.clear();
        }
        // Slot 0 is the wake pipe, so watched[i] sits at polled[i + 1].
        polled.assign(1, pollfd{m_wake[0], POLLIN, 0});
        // With no sockets watched, the thread sleeps at most 60 s between checks of m_stopping.
        auto next = Clock::now() + std::chrono::seconds(60);
        for (const Socket& socket : watched) {
            polled.push_back({socket.fd, POLLIN, 0});
            next = std::min(next, socket.deadline);
        }
        // The wait is cut down to whole milliseconds, and the +1 keeps poll from waking just
        // before a deadline. A deadline 0.4 ms away casts to 0 and polls for 1 ms; one already
        // past gives a negative wait, clamped to 0, so also 1 ms.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0) + 1));
        // All queued wake bytes are drained, so several adoptions cost one wake-up and the pipe
        // does not stay readable.
        if ((polled[0].revents & POLLIN) != 0) {
            while (::read(m_wake[0], drop, sizeof drop) > 0) {
            }
        }
        const auto now = Clock::now();
        std::size_t closed = 0;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            Socket& socket = watched[i];
            // A socket past its deadline is closed even when it still has bytes to read.
            bool done = now >= socket.deadline;
            // Any event, including POLLHUP or POLLERR, leads to a read, which then reports the end
            // or the error.
            if (!done && polled[i + 1].revents != 0) {
                while (true) {
                    const ssize_t got = ::read(socket.fd, drop, sizeof drop);
                    if (got > 0) {
                        socket.read += static_cast<std::size_t>(got);
                        // The byte cap counts across rounds. With the default 4 MiB, the socket
                        // closes once 4194304 bytes in total have been dropped, even while the
                        // client is still sending.
                        if (socket.read >= m_limits.bytes) {
                            done = true;
                            break;
                        }
                        continue;
                    }
                    // A read of 0 means the client closed. EAGAIN means the socket is drained for
                    // now, and it stays watched, as it does after EINTR. Any other error closes
                    // it.
                    done = got == 0 || (errno != EAGAIN && errno != EINTR);
                    break;
                }
            }
            if (done) {
                ::close(socket.fd);
                socket.fd = -1;
                ++closed;
            }
        }
        // Closed sockets are removed only after the loop, so watched and polled stay aligned while
        // it runs.
        watched.erase(std::remove_if(watched.begin(), watched.end(),
                                     [](const Socket& socket) { return socket.fd < 0; }),
                      watched.end());
        // m_held drops only when sockets are really closed, so holding() counts every socket still
        // lingering.
        if (closed != 0) {
            const std::lock_guard guard(m_lock);
            m_held -= closed;
        }
    }
    // On stop, the sockets being watched are closed here. Those still pending are closed by the
    // destructor.
    for (const Socket& socket : watched) {
        ::close(socket.fd);
    }
}

} // namespace zorvane::server
