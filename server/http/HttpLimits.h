// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one client may cost a listener: the size of a request's head and body, the number
// of connections in total and per client address (an IPv6 address counting as its /64),
// how long a connection may stay silent and how long a request may take to arrive, and the
// threads that serve the connections.

#include <cstddef>

namespace zorvane::server {

struct HttpLimits
{
    /// Request bodies above this are refused (413) before the rest is read.
    std::size_t maxBodyBytes = 64 * 1024;
    /// The head of a request (request line and headers) may take about this much; a
    /// larger head, or one of very many short lines, is refused (431) or the connection
    /// closed. A connection's memory for its head and buffers is twice this.
    std::size_t maxHeadBytes = 32 * 1024;
    /// Connections open at once on one listener; more are closed on arrival, except that a
    /// client holding fewer than the heaviest takes the place of that one's oldest
    /// connection still waiting for its request (see ConnectionSlots.h).
    unsigned maxConnections = 1000;
    /// Connections open at once from one client address (IPv6: one /64) on one listener.
    unsigned maxConnectionsPerAddress = 32;
    /// A connection that sends and receives nothing for this long is closed.
    unsigned idleTimeoutSeconds = 15;
    /// A request's head and body must have arrived this long after the connection was
    /// opened (on a kept-alive connection: this plus the idle time-out after the last
    /// reply), however steadily they trickle; else the connection is closed.
    unsigned requestTimeoutSeconds = 30;
    /// Threads of one listener; each serves its connections by events, so a slow client
    /// holds none of them.
    unsigned threads = 4;
};

} // namespace zorvane::server
