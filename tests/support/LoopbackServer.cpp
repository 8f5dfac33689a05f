#include "support/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace zorvane::testing {

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer()
{
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

void LoopbackServer::start()
{
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenEnded = true;
    });
    // The socket listens already: connections queue until the thread accepts them. But a
    // stop() before the loop runs would be lost and leave the thread in accept() for
    // good, so wait for the loop.
    while (!m_server.is_running() && !m_listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace zorvane::testing
