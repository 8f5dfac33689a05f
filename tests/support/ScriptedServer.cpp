#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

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

ScriptedServer::~ScriptedServer()
{
    m_server.stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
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

void ScriptedServer::start()
{
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() only works once the accept loop runs; the socket already listens.
    while (!m_server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QByteArray ScriptedServer::root() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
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
    // Bind a free port without listening and let it go again: connections are refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free loopback port");
    }
    ::close(probe);
    return "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port));
}

} // namespace zorvane::testkit
