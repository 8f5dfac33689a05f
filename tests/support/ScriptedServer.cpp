// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedServer.h"

#include <chrono>
#include <stdexcept>

#include "support/ClosedPort.h"

namespace zorvane::testkit {

std::string RecordedRequest::header(const std::string& name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

ScriptedServer::ScriptedServer()
{
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
}

ScriptedServer::~ScriptedServer()
{
    // The bound socket is closed only by stop() on a running loop, so a server that was
    // never started is started here first.
    if (!m_thread.joinable()) {
        start();
    }
    m_server.stop();
    m_thread.join();
}

void ScriptedServer::Get(const std::string& pattern, Handler handler)
{
    m_server.Get(pattern, recording(std::move(handler)));
}

void ScriptedServer::Post(const std::string& pattern, Handler handler)
{
    m_server.Post(pattern, recording(std::move(handler)));
}

ScriptedServer::Handler ScriptedServer::recording(Handler handler)
{
    return [this, handler = std::move(handler)](const httplib::Request& request,
                                                httplib::Response& response) {
        record(request); // before the answer leaves, so a waiting client finds it recorded
        handler(request, response);
    };
}

void ScriptedServer::record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.path = request.path;
    recorded.version = request.version;
    for (const auto& [name, value] : request.headers) {
        recorded.headers.emplace(name, value);
    }
    recorded.body = request.body;
    const std::lock_guard guard(m_lock);
    m_requests.push_back(std::move(recorded));
}

void ScriptedServer::start()
{
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenEnded = true;
    });
    // The socket listens already: connections queue until the loop accepts them. But a
    // stop() before the loop runs would be lost and leave the thread in accept() for good,
    // so wait for the loop (or for its end, should it fail at once).
    while (!m_server.is_running() && !m_listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QByteArray ScriptedServer::root() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
}

std::string ScriptedServer::url(const std::string& path) const
{
    return root().toStdString() + path;
}

std::vector<RecordedRequest> ScriptedServer::requests() const
{
    const std::lock_guard guard(m_lock);
    return m_requests;
}

std::vector<RecordedRequest> ScriptedServer::requestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    for (auto& request : requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

QByteArray refusedRoot()
{
    return "http://127.0.0.1:" + QByteArray::number(zorvane::testing::closedLoopbackPort());
}

} // namespace zorvane::testkit
