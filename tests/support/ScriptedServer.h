#pragma once

// A real HTTP server on a free loopback port, run on its own thread, that answers with
// handlers scripted per test and records every request that reaches a handler (before
// answering it). Register the handlers, start(), and let the destructor stop and join it.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>

#include <httplib.h>

namespace zorvane::testkit {

/// One request as the server received it.
struct RecordedRequest
{
    std::string method;
    std::string target;  ///< path and query exactly as sent
    std::string path;    ///< path without the query
    std::string version; ///< e.g. "HTTP/1.0"
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;

    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const;
};

class ScriptedServer
{
public:
    using Handler = httplib::Server::Handler;

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);

    /// Starts serving; the handlers must be registered before.
    void start();

    /// "http://127.0.0.1:<port>"
    QByteArray root() const;
    int port() const { return m_port; }

    std::vector<RecordedRequest> requests() const;
    /// The recorded requests whose path is `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

private:
    void record(const httplib::Request& request);
    /// `handler`, recording each request before it answers.
    Handler recording(Handler handler);

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::vector<RecordedRequest> m_requests;
};

/// The root of a loopback address where nothing listens (connections are refused).
QByteArray refusedRoot();

} // namespace zorvane::testkit
