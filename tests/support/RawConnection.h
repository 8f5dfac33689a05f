// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plain TCP connection to a loopback port for requests no well-behaved client sends:
// bytes written as given, from a chosen local address, and the reply read as it comes.

#include <chrono>
#include <string>
#include <string_view>

class RawConnection
{
public:
    /// Connects to 127.0.0.1:`port` from `from` (any port of that loopback address); from
    /// an IPv6 address, to [::1]:`port` (the address bound freely, so any address of a
    /// network routed locally will do).
    explicit RawConnection(int port, const char* from = "127.0.0.1");
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection& operator=(RawConnection&&) = delete;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }

    /// Writes all of `bytes`; false when the peer has closed or reset the connection.
    bool send(std::string_view bytes);

    /// Reads one reply: until its head and Content-Length bytes of body are in, the
    /// server closes, or `limit` passes. Whatever came, possibly nothing.
    std::string readReply(std::chrono::milliseconds limit = std::chrono::seconds(30));

    /// True when the server has closed (or reset) the connection, waiting at most `wait`
    /// for it; bytes the server sent meanwhile are read and dropped.
    bool closedByServer(std::chrono::milliseconds wait);

private:
    int m_fd = -1;
};

/// The status of an HTTP reply ("HTTP/1.1 413 ..." gives 413); 0 without a status line.
int replyStatus(const std::string& reply);

/// The body of an HTTP reply (what follows the blank line).
std::string replyBody(const std::string& reply);
