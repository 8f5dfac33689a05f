// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A bare TCP listener on a free loopback port that records the bytes of each request
// exactly as they arrive and answers with a fixed reply, or holds the connection open
// without a word (a stalled server) until it is destroyed.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::testing {

class RawListener
{
public:
    /// `reply` is sent after each complete request; an empty reply means stall.
    explicit RawListener(std::string reply);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const;

    /// The requests received so far (head and body), one entry per request.
    std::vector<std::string> requests() const;

    /// A plain reply with this status line, headers and body (closes the connection).
    static std::string reply(const std::string& statusLine, const std::string& body,
                             const std::string& extraHeaders = {});

private:
    void run();
    void serve(int client);

    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace zorvane::testing
