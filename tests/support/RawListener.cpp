// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawListener.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvane::testing {
namespace {

/// Length of the request in `data` once it is complete (head and Content-Length body),
/// 0 while more is to come.
size_t completeRequestLength(const std::string& data)
{
    // Without the blank line that ends the head, nothing of the request has fully arrived.
    const size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return 0;
    }
    size_t bodyLength = 0;
    std::string head = data.substr(0, headEnd);
    for (char& c : head) {
        // The lowercased copy of the head makes the header search case-insensitive; the body bytes
        // in `data` are left untouched.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Because the match must start with CRLF, the header is found only at the start of a line,
    // never inside another header's value; 17 is the length of that search text.
    const size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) {
        bodyLength = std::stoul(head.substr(at + 17));
    }
    // A head ending at offset 40 with Content-Length: 5 gives total 49. Data of 49 bytes or more
    // returns 49, and any bytes beyond that are not counted in this request.
    const size_t total = headEnd + 4 + bodyLength;
    return data.size() >= total ? total : 0;
}

} // namespace

RawListener::RawListener(std::string reply) : m_reply(std::move(reply))
{
    // Binding port 0 on loopback lets the kernel pick a free port, and getsockname reads back
    // which one it chose.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The socket is closed before throwing, because the destructor does not run for a
        // constructor that throws.
        if (m_listen >= 0) {
            ::close(m_listen);
        }
        throw std::runtime_error("cannot listen on loopback");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the socket listens and m_port is known.
    m_thread = std::thread([this] { run(); });
}

RawListener::~RawListener()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The notify wakes a serve() that is stalled on m_stop. The poll loops also see m_stopping
    // within their 50 ms timeout, so join() returns promptly.
    m_stop.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
}

std::string RawListener::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawListener::requests() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so a test can read while the thread appends.
    return m_requests;
}

std::string RawListener::reply(const std::string& statusLine, const std::string& body,
                               const std::string& extraHeaders)
{
    // reply("HTTP/1.1 200 OK", "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection:
    // close\r\n\r\nhi"; each extra header must end with its own CRLF.
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void RawListener::run()
{
    for (;;) {
        pollfd waiting{m_listen, POLLIN, 0};
        // The 50 ms timeout bounds how long the loop takes to notice m_stopping.
        if (::poll(&waiting, 1, 50) < 0) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        if ((waiting.revents & POLLIN) == 0) {
            continue;
        }
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Clients are served one at a time on this thread; others wait in the backlog of 16 until
        // the current one is closed.
        serve(client);
        ::close(client);
    }
}

void RawListener::serve(int client)
{
    std::string data;
    char buffer[4096];
    size_t complete = 0;
    while (complete == 0) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 50) < 0) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        // POLLHUP is included so that a closed peer reaches recv, which returns 0 and ends
        // serve().
        if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        data.append(buffer, static_cast<size_t>(got));
        complete = completeRequestLength(data);
    }
    {
        std::lock_guard lock(m_mutex);
        // Only the first complete request on a connection is recorded and answered; run() then
        // closes the connection.
        m_requests.push_back(data.substr(0, complete));
    }
    if (m_reply.empty()) {
        // stall: say nothing until the listener is destroyed
        std::unique_lock lock(m_mutex);
        // The predicate guards against spurious wakeups; the lock is released while waiting, so
        // requests() still works.
        m_stop.wait(lock, [this] { return m_stopping; });
        return;
    }
    ::send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
}

} // namespace zorvane::testing
