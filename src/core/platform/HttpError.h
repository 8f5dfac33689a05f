#pragma once

#include <stdexcept>
#include <string>

namespace zorvane::platform {

/// Raised by the HTTP clients on a failed connection, a stalled or timed-out transfer,
/// an error status or an oversized reply. what() is a readable message.
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(const std::string& message, int status = 0)
        : std::runtime_error(message), m_status(status)
    {}
    /// HTTP status of the reply, 0 when none arrived.
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace zorvane::platform
