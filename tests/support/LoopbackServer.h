#pragma once

// A cpp-httplib server on a free loopback port, listening on its own thread from start()
// until destruction (which stops and joins it).

#include <atomic>
#include <string>
#include <thread>

#include <httplib.h>

namespace zorvane::testing {

class LoopbackServer
{
public:
    /// Routes are set up on server() before start().
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    void start();
    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;

private:
    httplib::Server m_server;
    int m_port = -1;
    std::atomic<bool> m_listenEnded{false};
    std::thread m_thread;
};

} // namespace zorvane::testing
