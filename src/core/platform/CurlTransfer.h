// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One libcurl easy handle and the transfer rules every HTTP client shares: connect,
// no-progress and (when asked for) total time-outs, the reply size cap, and HttpError with a
// readable message on a failed connection, a stall, an error status (400 and above but 401 and
// 407), an oversized reply, too many redirects, or a redirect answer to a request that follows
// none. The handle keeps its connection for the next request until reset(). https
// servers are checked against the system's certificate authorities, or against those of
// the file named by ZORVANE_CA_FILE.

#include <chrono>
#include <memory>

#include <QByteArray>

namespace zorvane::platform {

class CurlTransfer
{
public:
    enum class Version
    {
        Http10,
        Http11
    };

    struct Request
    {
        QByteArray url;
        bool post = false;
        QByteArray body;        ///< POST body
        QByteArray contentType; ///< Content-Type of a POST; none when empty
        QByteArray agent;       ///< User-Agent; none when empty
        QByteArray referer;     ///< Referer; none when empty
        Version version = Version::Http10;
        /// follow at most kMaxRedirects redirects, to http and https only; when false a
        /// redirect answer (3xx) raises HttpError
        bool followRedirects = true;
        std::chrono::milliseconds connectTimeout{30000};
        /// abort when no byte moves this long (counted from the start, connecting included)
        std::chrono::milliseconds stallTimeout{30000};
        /// abort when the whole request (redirects included) takes longer than this, even
        /// though bytes keep moving; 0: no such limit
        std::chrono::milliseconds totalTimeout{0};
    };

    struct Reply
    {
        int status = 0;
        QByteArray body;
    };

    static constexpr qsizetype kMaxReplyBytes = 16 * 1024 * 1024;
    /// Names a PEM bundle of certificate authorities that https addresses are checked
    /// against instead of the system's (a self-hosted service with its own authority).
    static constexpr const char* kCaFileVariable = "ZORVANE_CA_FILE";
    static constexpr long kMaxRedirects = 5;
    /// When set to a number of milliseconds, replaces every total deadline given to
    /// deadline(): tests of a deadline need not wait a minute.
    static constexpr const char* kDeadlineVariable = "ZORVANE_REQUEST_DEADLINE_MS";

    /// The total deadline of a request whose own is `normal`: kDeadlineVariable's number
    /// when it holds a positive one, else `normal`.
    static std::chrono::milliseconds deadline(std::chrono::milliseconds normal);

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(CurlTransfer&&) noexcept;
    CurlTransfer& operator=(CurlTransfer&&) noexcept;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    /// Runs the request; raises HttpError as described above.
    Reply perform(const Request& request);

    /// Status of the last reply (0 when none arrived), also after an error.
    int lastStatus() const { return m_lastStatus; }

    /// Drops the handle and the connection it keeps.
    void reset();

private:
    struct Easy;
    std::unique_ptr<Easy> m_easy;
    int m_lastStatus = 0;
};

} // namespace zorvane::platform
