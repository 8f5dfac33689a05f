// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/HttpListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "server/domain/ClientAddress.h"
#include "server/http/ConnectionSlots.h"
#include "server/http/FormFields.h"
#include "server/http/HttpRequest.h"
#include "server/http/HttpResponse.h"
#include "server/http/HttpRouter.h"
#include "server/http/LingeringCloser.h"
#include "server/http/Metrics.h"
#include "server/http/RequestLog.h"
#include "server/http/WorkPool.h"
#include "server/storage/DatabaseError.h"

namespace zorvane::server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPlainText = "text/plain; charset=utf-8";
/// TLS 1.2 and 1.3 only, with GnuTLS's usual choice of ciphers.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

/// A socket descriptor, closed with the object unless released.
class SocketHandle
{
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SocketHandle(SocketHandle&& other) noexcept : m_fd(other.release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept
    {
        SocketHandle(std::move(other)).swap(*this);
        return *this;
    }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void swap(SocketHandle& other) noexcept { std::swap(m_fd, other.m_fd); }

private:
    int m_fd = -1;
};

/// Resolved addresses, freed with the object.
struct AddressList
{
    addrinfo* first = nullptr;
    ~AddressList() { freeaddrinfo(first); }
};

std::string errorText(int error)
{
    return std::strerror(error);
}

/// A listening socket bound to host:port; `port` receives the bound port.
SocketHandle listenOn(const std::string& host, int& port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddressList found;
    const std::string service = std::to_string(port);
    if (const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found.first);
        failed != 0) {
        throw std::runtime_error(gai_strerror(failed));
    }
    int lastError = EADDRNOTAVAIL;
    for (const addrinfo* address = found.first; address != nullptr; address = address->ai_next) {
        SocketHandle socket(::socket(address->ai_family,
                                     address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                     address->ai_protocol));
        if (socket.get() < 0) {
            lastError = errno;
            continue;
        }
        // A quick restart may reuse the address; a second server on a busy port fails.
        const int yes = 1;
        setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (address->ai_family == AF_INET6) {
            const int no = 0; // "::" takes IPv4 clients too
            setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        }
        if (::bind(socket.get(), address->ai_addr, address->ai_addrlen) != 0 ||
            ::listen(socket.get(), SOMAXCONN) != 0) {
            lastError = errno;
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        port = ntohs(bound.ss_family == AF_INET6
                         ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                         : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
        return socket;
    }
    throw std::runtime_error(errorText(lastError));
}

std::string numericAddress(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) {
        return "-";
    }
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    } else {
        return "-";
    }
    return text;
}

HttpResponse refusal(int status, std::string text)
{
    HttpResponse response;
    response.status = status;
    response.setContent(std::move(text), kPlainText);
    return response;
}

/// The reply to a request whose work was not taken, or dropped, because the server stops.
HttpResponse stopping()
{
    HttpResponse response = refusal(503, "service unavailable: the server is stopping\n");
    response.setHeader("Retry-After", "2");
    response.refusal = "stopping";
    return response;
}

/// The reply to a request whose work the pool `pool` did not take (`admission`): 429 when
/// its client holds as many as it may, 503 when the queue is full in all; both with
/// Retry-After and counted as "<pool>-queue-address" and "<pool>-queue-full".
HttpResponse queueRefusal(const std::string& pool, WorkPool::Admission admission)
{
    if (admission == WorkPool::Admission::Closed) {
        return stopping();
    }
    const bool mine = admission == WorkPool::Admission::SubjectFull;
    HttpResponse response =
        mine ? refusal(429, "too many requests: this address has as many requests of this kind "
                            "waiting as it may; try again in a moment\n")
             : refusal(503, "service unavailable: too many requests of this kind wait already; "
                            "try again in a moment\n");
    response.setHeader("Retry-After", "1");
    response.refusal = pool + (mine ? "-queue-address" : "-queue-full");
    return response;
}

/// One request in flight on a connection.
struct Exchange
{
    HttpRequest request;
    HttpResponse response;
    bool answered = false;
    /// The connection closes after the reply (the rest of the request is not read, or
    /// cannot be told from a next request).
    bool closeAfter = false;
    /// The connection is suspended while a WorkPool makes the reply (HttpResponse::defer).
    bool deferred = false;
    Clock::time_point started = Clock::now();
};

/// What a listener keeps per connection: its place in the connection table, the target of
/// the request being read, as sent (libmicrohttpd hands the handler a decoded path without
/// the query), and the request in flight. It goes with the connection, so nothing of a
/// request outlives it.
struct ConnectionState
{
    std::optional<ConnectionSlots::Id> slot;
    std::string rawTarget;
    std::unique_ptr<Exchange> exchange;
    /// A refusal went out while the client may still be sending: close by lingering.
    bool linger = false;
};

/// Bytes the client sent that nobody read (0 when it cannot be told).
int unreadBytes(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

ConnectionState* stateOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<ConnectionState*>(info->socket_context);
}

/// The reply as it goes on the wire, for the one case the library cannot send it.
std::string wireText(const HttpResponse& response, const char* reason)
{
    return "HTTP/1.1 " + std::to_string(response.status) + " " + reason +
           "\r\nConnection: close\r\nContent-Type: " + response.contentType +
           "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" +
           response.body;
}

/// Writes `wire` on the connection past the library; false when it did not all go.
bool writePastLibrary(MHD_Connection* connection, bool tls, const std::string& wire)
{
    if (tls) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
        if (info == nullptr || info->tls_session == nullptr) {
            return false;
        }
        const auto session = static_cast<gnutls_session_t>(info->tls_session);
        return gnutls_record_send(session, wire.data(), wire.size()) ==
               static_cast<ssize_t>(wire.size());
    }
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) {
        return false;
    }
    return ::send(info->connect_fd, wire.data(), wire.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(wire.size());
}

MHD_Result collectHeader(void* headers, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(
        key, value == nullptr ? "" : value);
    return MHD_YES;
}

/// True for the characters a header name may hold (a token).
bool isTokenCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

/// What makes the framing of a request's head ambiguous, so that the server and a proxy
/// before it could read its body (and what follows) differently; nullopt when it is sound.
/// Such a request is refused and its connection closed.
std::optional<std::string> framingFault(const HttpRequest& request, std::string_view version)
{
    int lengths = 0;
    int transfers = 0;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenCharacter)) {
            return "a header name holds a blank or another character it may not";
        }
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            ++lengths;
            if (value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(),
                             [](char c) { return c >= '0' && c <= '9'; })) {
                return "Content-Length must be a number";
            }
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
            ++transfers;
            if (strcasecmp(value.c_str(), "chunked") != 0) {
                return "the only Transfer-Encoding taken is chunked";
            }
        }
    }
    if (lengths > 1 || transfers > 1) {
        return "Content-Length or Transfer-Encoding given twice";
    }
    if (lengths > 0 && transfers > 0) {
        return "Content-Length and Transfer-Encoding together";
    }
    if (version == "HTTP/1.1" && !request.header("Host")) {
        return "an HTTP/1.1 request needs Host";
    }
    return std::nullopt;
}

/// Runs `work`, which fills `response`; an exception becomes 500 "internal error", except a
/// database that stayed busy: 503 with Retry-After.
template <typename Work>
void runGuarded(const std::string& listener, HttpResponse& response, Work work)
{
    try {
        work();
    } catch (const DatabaseError& error) {
        if (!error.busy()) {
            std::fprintf(stderr, "%s: internal error: %s\n", listener.c_str(), error.what());
            response = refusal(500, "internal error\n");
            return;
        }
        // Another writer held the database for longer than the wait: worth trying again.
        response = refusal(503, "service unavailable: the database is busy; try again in a "
                                "moment\n");
        response.setHeader("Retry-After", "2");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: internal error: %s\n", listener.c_str(), error.what());
        response = refusal(500, "internal error\n");
    } catch (...) {
        std::fprintf(stderr, "%s: internal error: unknown error\n", listener.c_str());
        response = refusal(500, "internal error\n");
    }
}

} // namespace

struct HttpListener::Impl
{
    Impl(std::string name, const HttpRouter& router, HttpLimits limits, TlsCredentials tls,
         std::vector<AddressRange> trustedProxies)
        : name(std::move(name)), router(router), limits(limits), tls(std::move(tls)),
          trustedProxies(std::move(trustedProxies)),
          slots(limits.maxConnections, limits.maxConnectionsPerAddress)
    {}

    static MHD_Result onArrival(void* self, const sockaddr* address, socklen_t length);
    static MHD_Result onAccess(void* self, MHD_Connection* connection, const char* url,
                               const char* method, const char* version, const char* data,
                               size_t* size, void** context);
    static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static void* onTarget(void* self, const char* uri, MHD_Connection* connection);
    static void onCompleted(void* self, MHD_Connection* connection, void** context,
                            MHD_RequestTerminationCode code);
    static void onLibraryMessage(void* self, const char* format, va_list arguments);

    MHD_Result begin(MHD_Connection* connection, const char* url, const char* method,
                     const char* version, void** context);
    MHD_Result receive(MHD_Connection* connection, Exchange& exchange, const char* data,
                       size_t* size);
    MHD_Result respond(MHD_Connection* connection, Exchange& exchange);
    MHD_Result deferReply(MHD_Connection* connection, Exchange& exchange);
    std::optional<HttpResponse> refuseHead(const HttpRequest& request,
                                           std::string_view version) const;
    void markBusy(MHD_Connection* connection);
    /// Closes, every so often, the connections whose request is overdue (see HttpLimits).
    void watchDeadlines();
    /// Waits for the deferred replies to be made and refuses any more.
    void finishDeferred();

    std::string name;
    const HttpRouter& router;
    Metrics* metrics = nullptr;
    /// Goes after the library has stopped (it is declared before the daemon's handle).
    LingeringCloser lingering;
    HttpLimits limits;
    TlsCredentials tls;
    const std::vector<AddressRange> trustedProxies;
    SocketHandle socket; ///< bound, not yet served
    MHD_Daemon* daemon = nullptr;
    /// Who holds the connection places (see onArrival).
    ConnectionSlots slots;
    std::thread deadlineWatch;
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watching = false;
    /// Connections suspended while their reply is made on a WorkPool; the library must not
    /// stop with one left, so stop() waits for them.
    std::mutex deferLock;
    std::condition_variable deferDone;
    unsigned suspended = 0;
    bool refuseDeferred = false;
    /// The library's own messages are shown while the listener starts; afterwards they
    /// would tell of each misbehaving client, which an attacker could use to fill the log.
    std::atomic<bool> starting{false};
};

HttpListener::HttpListener(std::string name, const HttpRouter& router, HttpLimits limits,
                           TlsCredentials tls, std::vector<AddressRange> trustedProxies)
    : m_impl(std::make_unique<Impl>(std::move(name), router, limits, std::move(tls),
                                    std::move(trustedProxies)))
{}

HttpListener::~HttpListener()
{
    stop();
}

int HttpListener::bind(const std::string& host, int port)
{
    if (m_impl->daemon != nullptr || m_impl->socket.get() >= 0) {
        throw std::logic_error("the listener is bound already");
    }
    m_impl->socket = listenOn(host, port);
    return port;
}

void HttpListener::serve()
{
    SocketHandle& socket = m_impl->socket;
    if (m_impl->daemon != nullptr || socket.get() < 0) {
        throw std::logic_error("the listener serves already or is not bound");
    }
    const HttpLimits& limits = m_impl->limits;
    // Each thread takes its share of the connections; none may be left with none.
    const unsigned threads = std::max(1u, std::min(limits.threads, limits.maxConnections));
    unsigned flags =
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
    if (m_impl->tls.enabled()) {
        flags |= MHD_USE_TLS;
    }
    // The head shares the connection's memory with the library's record of each header
    // line (some 60 bytes a line) and the reply's head: twice the head's limit holds a
    // head of that size in lines of any usual length, and bounds the number of lines.
    const std::size_t connectionMemory = 2 * limits.maxHeadBytes;
    // The read buffer grows by this much at a time: fewer reads for a long head or body.
    const std::size_t readIncrement = std::min<std::size_t>(8192, limits.maxHeadBytes / 4);
    // The total and the share per address are counted by onArrival (the library's own
    // count per address would take every IPv6 address for a client of its own). The
    // library's limit, shared out among the threads, stays out of reach: a thread that
    // reaches its share stops accepting until its next event (libmicrohttpd 0.9.75), which
    // could leave the port deaf for as long as the idle time-out after a burst.
    const unsigned libraryLimit = 2 * std::max(limits.maxConnections, threads);
    Impl* const impl = m_impl.get();
    const auto startDaemon = [&](auto... more) {
        return MHD_start_daemon(
            flags, 0, &Impl::onArrival, impl, &Impl::onAccess, impl, MHD_OPTION_EXTERNAL_LOGGER,
            &Impl::onLibraryMessage, impl, MHD_OPTION_LISTEN_SOCKET, socket.get(),
            MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
            connectionMemory, MHD_OPTION_CONNECTION_MEMORY_INCREMENT, readIncrement,
            MHD_OPTION_CONNECTION_LIMIT, libraryLimit, MHD_OPTION_CONNECTION_TIMEOUT,
            limits.idleTimeoutSeconds, MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, impl,
            MHD_OPTION_URI_LOG_CALLBACK, &Impl::onTarget, impl, MHD_OPTION_NOTIFY_COMPLETED,
            &Impl::onCompleted, impl, more..., MHD_OPTION_END);
    };
    m_impl->starting = true;
    m_impl->daemon =
        m_impl->tls.enabled()
            ? startDaemon(MHD_OPTION_HTTPS_MEM_CERT, m_impl->tls.certificatePem.c_str(),
                          MHD_OPTION_HTTPS_MEM_KEY, m_impl->tls.keyPem.c_str(),
                          MHD_OPTION_HTTPS_PRIORITIES, kTlsPriorities)
            : startDaemon();
    m_impl->starting = false;
    if (m_impl->daemon == nullptr) {
        throw std::runtime_error(m_impl->tls.enabled()
                                     ? "cannot serve HTTPS with this certificate and key (PEM "
                                       "files, the key the certificate's)"
                                     : "cannot start serving");
    }
    socket.release(); // closed by the library when it stops
    {
        const std::lock_guard guard(m_impl->watchLock);
        m_impl->watching = true;
    }
    m_impl->deadlineWatch = std::thread([impl] { impl->watchDeadlines(); });
}

void HttpListener::observe(Metrics& metrics)
{
    m_impl->metrics = &metrics;
}

unsigned HttpListener::openConnections() const
{
    return m_impl->slots.taken();
}

void HttpListener::stop()
{
    if (m_impl->deadlineWatch.joinable()) {
        {
            const std::lock_guard guard(m_impl->watchLock);
            m_impl->watching = false;
        }
        m_impl->watchWake.notify_all();
        m_impl->deadlineWatch.join();
    }
    if (m_impl->daemon != nullptr) {
        m_impl->finishDeferred();
        MHD_stop_daemon(std::exchange(m_impl->daemon, nullptr));
    }
}

void HttpListener::Impl::watchDeadlines()
{
    const std::chrono::milliseconds deadline(std::chrono::seconds(limits.requestTimeoutSeconds));
    // A tenth of the deadline, within 100 ms and a second.
    const auto period =
        std::clamp(deadline / 10, std::chrono::milliseconds(100), std::chrono::milliseconds(1000));
    std::unique_lock guard(watchLock);
    while (!watchWake.wait_for(guard, period, [this] { return !watching; })) {
        slots.closeOverdue(Clock::now(), deadline);
    }
}

void HttpListener::Impl::finishDeferred()
{
    std::unique_lock guard(deferLock);
    refuseDeferred = true;
    deferDone.wait(guard, [this] { return suspended == 0; });
}

MHD_Result HttpListener::Impl::onArrival(void* self, const sockaddr* address, socklen_t)
{
    // Called for each connection the library accepted. Its place is taken here, so that
    // threads accepting at the same moment cannot pass the limits together; it is given
    // back when the connection closes. (Should the library then fail to set the connection
    // up, for want of memory, the place stays taken.)
    auto* impl = static_cast<Impl*>(self);
    const std::string peer = numericAddress(address);
    if (!impl->slots.arrive(limitSubject(peer), inAnyRange(impl->trustedProxies, peer))) {
        if (impl->metrics != nullptr) {
            impl->metrics->countRefusal("connections-full");
        }
        return MHD_NO;
    }
    return MHD_YES;
}

void HttpListener::Impl::onConnection(void* self, MHD_Connection* connection, void** socketContext,
                                      MHD_ConnectionNotificationCode code)
{
    auto* impl = static_cast<Impl*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto state = std::make_unique<ConnectionState>();
        const MHD_ConnectionInfo* client =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (client != nullptr && socket != nullptr) {
            state->slot = impl->slots.attach(limitSubject(numericAddress(client->client_addr)),
                                             socket->connect_fd, Clock::now());
        }
        *socketContext = state.release();
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        // The library closes the socket after this: until then, the table may still shut
        // it down.
        std::unique_ptr<ConnectionState> state(static_cast<ConnectionState*>(*socketContext));
        *socketContext = nullptr;
        // A client still sending would get a reset in place of the reply it has not read
        // yet: a copy of the socket stays open with the lingering closer.
        const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (socket != nullptr &&
            ((state && state->linger) || unreadBytes(socket->connect_fd) > 0)) {
            const int copy = ::fcntl(socket->connect_fd, F_DUPFD_CLOEXEC, 0);
            if (copy >= 0) {
                impl->lingering.adopt(copy);
            }
        }
        if (state && state->slot) {
            impl->slots.release(*state->slot);
        }
    }
}

void HttpListener::Impl::markBusy(MHD_Connection* connection)
{
    if (ConnectionState* state = stateOf(connection); state && state->slot) {
        slots.busy(*state->slot);
    }
}

void* HttpListener::Impl::onTarget(void*, const char* uri, MHD_Connection* connection)
{
    if (ConnectionState* state = stateOf(connection)) {
        state->rawTarget = uri;
    }
    return nullptr;
}

void HttpListener::Impl::onCompleted(void* self, MHD_Connection* connection, void** context,
                                     MHD_RequestTerminationCode)
{
    auto* exchange = static_cast<Exchange*>(*context);
    *context = nullptr;
    if (exchange == nullptr) {
        return;
    }
    if (exchange->answered) {
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - exchange->started;
        const auto* impl = static_cast<Impl*>(self);
        logRequest(impl->name, exchange->request, exchange->response.status, elapsed.count());
        if (impl->metrics != nullptr) {
            impl->metrics->countRequest(impl->name, exchange->request.route,
                                        exchange->response.status, elapsed.count() / 1000,
                                        exchange->response.refusal);
        }
    }
    if (ConnectionState* state = stateOf(connection)) {
        if (state->exchange.get() == exchange) {
            state->exchange.reset();
        }
        // A kept-alive connection may stay silent up to the idle time-out before its next
        // request; the deadline of that request runs from then.
        if (state->slot) {
            auto* impl = static_cast<Impl*>(self);
            impl->slots.waiting(
                *state->slot, Clock::now() + std::chrono::seconds(impl->limits.idleTimeoutSeconds));
        }
    }
}

void HttpListener::Impl::onLibraryMessage(void* self, const char* format, va_list arguments)
{
    const auto* impl = static_cast<const Impl*>(self);
    if (!impl->starting) {
        return;
    }
    char text[512] = {};
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = "zorvane-server: " + impl->name + ": " + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

MHD_Result HttpListener::Impl::onAccess(void* self, MHD_Connection* connection, const char* url,
                                        const char* method, const char* version, const char* data,
                                        size_t* size, void** context)
{
    auto* impl = static_cast<Impl*>(self);
    if (*context == nullptr) {
        return impl->begin(connection, url, method, version == nullptr ? "" : version, context);
    }
    auto& exchange = *static_cast<Exchange*>(*context);
    if (*size != 0) {
        return impl->receive(connection, exchange, data, size);
    }
    if (exchange.answered) {
        return MHD_YES;
    }
    if (exchange.deferred) {
        // Resumed: the pool has made the reply.
        exchange.deferred = false;
        return impl->respond(connection, exchange);
    }
    impl->markBusy(connection);
    exchange.started = Clock::now();
    runGuarded(impl->name, exchange.response,
               [&] { impl->router.route(exchange.request, exchange.response); });
    if (exchange.response.deferredPool != nullptr) {
        return impl->deferReply(connection, exchange);
    }
    return impl->respond(connection, exchange);
}

MHD_Result HttpListener::Impl::deferReply(MHD_Connection* connection, Exchange& exchange)
{
    WorkPool& pool = *std::exchange(exchange.response.deferredPool, nullptr);
    auto work = std::exchange(exchange.response.deferredWork, {});
    {
        const std::lock_guard guard(deferLock);
        if (refuseDeferred) {
            exchange.response = stopping();
            return respond(connection, exchange);
        }
        ++suspended;
    }
    // Suspended before the work is queued, so that the work cannot resume the connection
    // before it is suspended.
    exchange.deferred = true;
    MHD_suspend_connection(connection);
    const auto resume = [this, connection] {
        MHD_resume_connection(connection);
        const std::lock_guard guard(deferLock);
        if (--suspended == 0) {
            deferDone.notify_all();
        }
    };
    // The work is shared out by client address (IPv6 by /64), as the other limits count.
    const WorkPool::Admission admission =
        pool.trySubmit(limitSubject(exchange.request.remoteAddress),
                       {[this, &exchange, work = std::move(work), resume] {
                            runGuarded(name, exchange.response, [&] { work(exchange.response); });
                            resume();
                        },
                        [&exchange, resume] {
                            exchange.response = stopping();
                            resume();
                        }});
    if (admission != WorkPool::Admission::Queued) {
        exchange.response = queueRefusal(pool.name(), admission);
        resume();
    }
    return MHD_YES;
}

MHD_Result HttpListener::Impl::begin(MHD_Connection* connection, const char* url,
                                     const char* method, const char* version, void** context)
{
    ConnectionState* state = stateOf(connection);
    if (state == nullptr) {
        return MHD_NO;
    }
    state->exchange = std::make_unique<Exchange>();
    Exchange& exchange = *state->exchange;
    *context = &exchange;
    HttpRequest& request = exchange.request;
    request.method = method;
    request.target = state->rawTarget.empty() ? std::string(url) : std::move(state->rawTarget);
    state->rawTarget.clear();
    const std::string_view rawPath =
        std::string_view(request.target).substr(0, request.target.find('?'));
    const auto decoded = percentDecode(rawPath, PlusSign::Literal);
    request.path = decoded ? *decoded : std::string(rawPath);
    const MHD_ConnectionInfo* client =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.remoteAddress = numericAddress(client == nullptr ? nullptr : client->client_addr);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
    if (!trustedProxies.empty()) {
        std::vector<std::string> forwardedFor;
        for (const auto& [key, value] : request.headers) {
            if (strcasecmp(key.c_str(), "X-Forwarded-For") == 0) {
                forwardedFor.push_back(value);
            }
        }
        request.remoteAddress =
            forwardedClient(request.remoteAddress, forwardedFor, trustedProxies);
    }

    if (auto refused = refuseHead(request, version)) {
        markBusy(connection);
        exchange.response = std::move(*refused);
        exchange.closeAfter = true;
        if (ConnectionState* state = stateOf(connection)) {
            state->linger = true;
        }
        return respond(connection, exchange);
    }
    return MHD_YES;
}

std::optional<HttpResponse> HttpListener::Impl::refuseHead(const HttpRequest& request,
                                                           std::string_view version) const
{
    if (const auto framing = framingFault(request, version)) {
        return refusal(400, "bad request: " + *framing + "\n");
    }
    if (request.header("Content-Encoding")) {
        return refusal(415, "unsupported media type: request bodies must not be encoded "
                            "(Content-Encoding)\n");
    }
    const auto length = request.header("Content-Length");
    if (request.method == "POST" && !length && !request.header("Transfer-Encoding")) {
        return refusal(411, "length required: a POST needs Content-Length\n");
    }
    if (length) {
        std::size_t announced = 0;
        for (const char c : *length) {
            if (announced > limits.maxBodyBytes) {
                break;
            }
            announced = announced * 10 + static_cast<std::size_t>(c - '0');
        }
        if (announced > limits.maxBodyBytes) {
            return refusal(413, "content too large: the body limit is " +
                                    std::to_string(limits.maxBodyBytes) + " bytes\n");
        }
    }
    return std::nullopt;
}

MHD_Result HttpListener::Impl::receive(MHD_Connection* connection, Exchange& exchange,
                                       const char* data, size_t* size)
{
    const std::size_t incoming = *size;
    *size = 0;
    if (exchange.answered) {
        return MHD_YES;
    }
    if (incoming > limits.maxBodyBytes - exchange.request.body.size()) {
        // A chunked body has passed the limit. The library (0.9.75) takes a reply only
        // before a body or after all of it, so the refusal goes out here, past it, and the
        // connection closes: nothing more is read, nothing of the body is kept.
        exchange.request.body = std::string();
        markBusy(connection);
        exchange.response = refusal(413, "content too large: the body limit is " +
                                             std::to_string(limits.maxBodyBytes) + " bytes\n");
        exchange.answered = true;
        writePastLibrary(connection, tls.enabled(),
                         wireText(exchange.response, "Content Too Large"));
        if (ConnectionState* state = stateOf(connection)) {
            state->linger = true;
        }
        return MHD_NO;
    }
    exchange.request.body.append(data, incoming);
    return MHD_YES;
}

MHD_Result HttpListener::Impl::respond(MHD_Connection* connection, Exchange& exchange)
{
    HttpResponse& response = exchange.response;
    exchange.answered = true;
    MHD_Response* reply = MHD_create_response_from_buffer(
        response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (reply == nullptr) {
        return MHD_NO;
    }
    if (!response.contentType.empty()) {
        MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
    }
    for (const auto& [key, value] : response.headers) {
        MHD_add_response_header(reply, key.c_str(), value.c_str());
    }
    if (exchange.closeAfter) {
        // The rest of the body is not read: the connection cannot carry another request.
        MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    MHD_destroy_response(reply);
    return queued;
}

} // namespace zorvane::server
