// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One HTTP(S) listener over libmicrohttpd: binds an address and port, serves requests with
// a router on a few event-driven threads, and holds every client to the HttpLimits. Its
// connection places are shared out by a ConnectionSlots table (per address, IPv6 per /64;
// room kept for newcomers; requests that take too long to arrive are cut off).
//
// Before a handler runs, the listener refuses on its own, with a short plain-text body,
// and closes the connection:
//   400  a head whose framing is ambiguous: Content-Length with Transfer-Encoding, either
//        twice, a Transfer-Encoding other than chunked, a length that is not a number, a
//        header name with a blank or other character a name may not hold, an HTTP/1.1
//        request without Host
//   411  a POST without Content-Length that is not chunked
//   413  a body over the limit (announced, or found when a chunked body passes the limit;
//        the rest is not read and the connection closes)
//   415  any Content-Encoding
//   431  a head over its limit (answered by libmicrohttpd, which may simply close)
// A handler that throws gets 500 "internal error"; one whose database stayed busy (locked
// by another writer past the engine's wait) 503 with Retry-After. A handler that defers its reply
// to a WorkPool (HttpResponse::defer) suspends the connection until the pool has made it, the
// work filed under the client's address (IPv6: its /64) so that the addresses take turns; when
// that address holds as much of the pool's work as it may the reply is 429, when the pool's queue
// is full 503, both with Retry-After; when the pool is closed (the server stops) 503. Every
// answered request is logged on standard error (see RequestLog.h).

#include <memory>
#include <string>
#include <vector>

#include "server/domain/ClientAddress.h"
#include "server/http/HttpLimits.h"

namespace zorvane::server {

class Metrics;

class HttpRouter;

/// Certificate chain and private key in PEM; both empty for plain HTTP.
struct TlsCredentials
{
    std::string certificatePem;
    std::string keyPem;

    bool enabled() const { return !certificatePem.empty(); }
};

class HttpListener
{
public:
    /// `name` tags the log lines ("service", "site"); the router must outlive the listener.
    /// A request whose peer is in `trustedProxies` comes from the client its
    /// X-Forwarded-For names (see forwardedClient); such a peer is not held to the
    /// connections per address.
    HttpListener(std::string name, const HttpRouter& router, HttpLimits limits,
                 TlsCredentials tls = {}, std::vector<AddressRange> trustedProxies = {});
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    /// Binds `host`:`port` (0: a free port) and listens; returns the bound port. Clients
    /// wait in the queue until serve(). Throws std::runtime_error when the address cannot
    /// be bound.
    int bind(const std::string& host, int port);

    /// Starts serving on the bound port; throws std::runtime_error on failure (such as a
    /// key that does not belong to the certificate).
    void serve();

    /// Counts every answered request and every connection refused on arrival in
    /// `metrics`, which must outlive the listener; before serve().
    void observe(Metrics& metrics);

    /// Connections open now.
    unsigned openConnections() const;

    /// Waits for the replies deferred to work pools (the pools must still run), then stops
    /// accepting, closes every connection and waits for the threads. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zorvane::server
