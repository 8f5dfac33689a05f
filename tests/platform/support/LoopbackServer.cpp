#include "LoopbackServer.h"

#include <stdexcept>

namespace zorvane::testing {

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer()
{
    // Only a started server has a thread to stop and join.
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
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // the socket listens already: connections queue until the thread accepts them
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace zorvane::testing
