// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error the HTTP clients raise, with what kind of failure it was, so that callers can
// tell the user whether the other side could not be reached, took too long, or answered
// with an error status.

#include <stdexcept>
#include <string>

namespace zorvane::platform {

/// Raised by the HTTP clients on a failed connection, a stalled or timed-out transfer,
/// an error status or an oversized reply. what() is a readable message naming the address.
class HttpError : public std::runtime_error
{
public:
    enum class Kind
    {
        CannotConnect, ///< no connection: refused, unreachable, name unknown, TLS failed
        TimedOut,      ///< connected, but nothing moved for too long
        Status,        ///< the server answered with an error status (or a refused redirect)
        BadReply,      ///< the reply broke a limit or the protocol (too large, cut off)
    };

    explicit HttpError(const std::string& message, int status = 0, Kind kind = Kind::BadReply)
        : std::runtime_error(message), m_status(status), m_kind(kind)
    {}
    /// HTTP status of the reply, 0 when none arrived.
    int status() const { return m_status; }
    Kind kind() const { return m_kind; }

private:
    int m_status;
    Kind m_kind;
};

} // namespace zorvane::platform
