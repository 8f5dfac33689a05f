// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one HTTP fake of the tests: a real cpp-httplib server on a free loopback port, bound
// when the object is made, that answers with handlers scripted per test and records every
// request that reaches a handler (before the handler answers it). Register the handlers,
// start() it, and let the destructor stop and join its thread. Handlers run on the
// server's own threads: what they share with the test needs a lock or an atomic.
//
// Servers that must misbehave below HTTP (stall, cut a reply, send bytes no server sends)
// are RawListener's job; an address where nothing listens is refusedRoot() or
// closedLoopbackPort().

#include <atomic>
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

    /// Binds a free port on 127.0.0.1 (throws std::runtime_error when none is free); port(),
    /// root() and url() hold from here on.
    ScriptedServer();
    /// Stops serving and joins the thread; handlers still running are waited for.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    /// Answer GET (and HEAD) / POST requests whose path matches the regular expression
    /// `pattern` (its groups in request.matches). Register before start().
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);

    /// Starts serving on a thread of its own; returns once the accept loop runs.
    void start();

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>", without a trailing slash.
    QByteArray root() const;
    /// root() + `path`, e.g. url("/s.php?w=x").
    std::string url(const std::string& path) const;

    /// Every request that reached a handler so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    /// The recorded requests whose path is `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

private:
    void record(const httplib::Request& request);
    /// `handler`, recording each request before it answers.
    Handler recording(Handler handler);

    httplib::Server m_server;
    int m_port = 0;
    std::atomic<bool> m_listenEnded{false};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::vector<RecordedRequest> m_requests;
};

/// The root of a loopback address where nothing listens (connections are refused).
QByteArray refusedRoot();

} // namespace zorvane::testkit
