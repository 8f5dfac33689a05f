// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(const char* address, int port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &out.sin_addr);
    return out;
}

/// Waits until `fd` is readable or `limit`; true when readable (or closed).
bool readable(int fd, Clock::time_point limit)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    // The time left is clamped at zero, so a deadline already passed polls without waiting; poll
    // also reports hang-ups and errors, so a closed socket counts as readable and the following
    // recv sees it.
    return poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0;
}

} // namespace

RawConnection::RawConnection(int port, const char* from)
{
    // A colon in from selects IPv6 (such as ::1), otherwise IPv4; the server end is always the
    // loopback address of the same family.
    const bool v6 = std::string_view(from).find(':') != std::string_view::npos;
    m_fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        // On failure m_fd stays negative and every later send fails.
        return;
    }
    int failed = 0;
    if (v6) {
        // Any address of a network routed to this machine ("local" route), bound freely.
        const int yes = 1;
        // IPV6_FREEBIND lets bind take the address even though no interface carries it.
        setsockopt(m_fd, IPPROTO_IPV6, IPV6_FREEBIND, &yes, sizeof yes);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        inet_pton(AF_INET6, from, &local.sin6_addr);
        sockaddr_in6 remote{};
        remote.sin6_family = AF_INET6;
        remote.sin6_port = htons(static_cast<uint16_t>(port));
        remote.sin6_addr = in6addr_loopback;
        failed = bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
                 connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0;
    } else {
        const sockaddr_in local = loopback(from, 0);
        const sockaddr_in remote = loopback("127.0.0.1", port);
        failed = bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
                 connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0;
    }
    if (failed) {
        // Resetting m_fd to -1 keeps the destructor from closing the descriptor again.
        close(m_fd);
        m_fd = -1;
        return;
    }
    const int yes = 1;
    // TCP_NODELAY sends each write at once instead of holding small pieces back to merge them.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

RawConnection::~RawConnection()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// The moved-from object is left with -1, so only one destructor closes the descriptor.
RawConnection::RawConnection(RawConnection&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{}

bool RawConnection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // An interrupted send is retried; any other error, or a zero write, gives false.
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string RawConnection::readReply(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    std::string reply;
    char buffer[16384];
    while (readable(m_fd, end)) {
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            continue;
        }
        // Stops once the whole body has arrived, judged by a Content-Length header found before
        // the blank line (18 is the length of its search text); a head ending at 100 with
        // Content-Length: 5 stops at 109 bytes. Without that header the loop runs until the server
        // closes or the deadline passes.
        const std::size_t length = reply.find("\r\nContent-Length: ");
        if (length != std::string::npos && length < headEnd) {
            const std::size_t expected = std::stoul(reply.substr(length + 18));
            if (reply.size() >= headEnd + 4 + expected) {
                break;
            }
        }
    }
    return reply;
}

bool RawConnection::closedByServer(std::chrono::milliseconds wait)
{
    const auto end = Clock::now() + wait;
    char buffer[4096];
    while (readable(m_fd, end)) {
        // MSG_DONTWAIT and the discarded buffer drain any data the server still sends; end of
        // stream or a hard error such as a reset counts as closed, while reaching the deadline
        // means the connection is still open.
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

int replyStatus(const std::string& reply)
{
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) {
        return 0;
    }
    // "HTTP/1.1 200 OK" gives 200; a reply that is not HTTP or is shorter than 12 bytes gives 0.
    return std::atoi(reply.c_str() + 9);
}

std::string replyBody(const std::string& reply)
{
    const std::size_t headEnd = reply.find("\r\n\r\n");
    // The body is everything after the first blank line, and empty while the head is incomplete.
    return headEnd == std::string::npos ? std::string() : reply.substr(headEnd + 4);
}
