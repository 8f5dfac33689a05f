// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopbackClient.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QString>

#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"

namespace {

// Far beyond what a request needs; only keeps a broken server from hanging the test.
constexpr int kReceiveLimitSeconds = 60;

// Owns one IPv4 stream socket and closes it on destruction, so every early return of sendRequest
// releases it; copying is deleted so the descriptor is closed once, and fd() is negative when
// socket() failed.
class Socket
{
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

sockaddr_in loopback(const std::string& address, int port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    // Port 0, as used for the local end, lets the kernel choose the source port.
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &out.sin_addr);
    return out;
}

bool sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may write fewer bytes than asked, so the loop sends the rest; MSG_NOSIGNAL turns a
        // closed peer into an error return instead of SIGPIPE, and an error or a zero write gives
        // false.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

/// The client's form encoding of a value: letters, digits and *-._ stay, a blank is "+".
std::string formEncode(const QByteArray& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is tested as unsigned so std::isalnum never gets a negative value; for example
        // "a b!" becomes a+b%21 and byte 0xE4 becomes %E4.
        if (std::isalnum(byte) != 0 || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string encodedField(const char* name, const std::string& value)
{
    // The value goes through EncodeParam and toAnsi before the byte-wise form encoding, so the
    // percent escapes are of the converted bytes.
    return std::string(name) + "=" +
           formEncode(zorvane::protocol::toAnsi(EncodeParam(QString::fromStdString(value))));
}

} // namespace

std::string LoopbackReply::header(const std::string& name) const
{
    // Starting at the first CRLF skips the status line; each pass takes the text up to the next
    // CRLF, or up to the end for the last header.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", start + 2);
        const std::string line = head.substr(start + 2, end - start - 2);
        const std::size_t colon = line.find(':');
        // Requiring the colon at exactly name.size() rules out prefixes, so Content-Length does
        // not match Content-Length-Extra; leading blanks of the value are skipped, so "Host:  x"
        // gives x.
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        start = end;
    }
    return {};
}

std::optional<LoopbackReply> sendRequest(const LoopbackRequest& request)
{
    const Socket socket;
    if (socket.fd() < 0) {
        return std::nullopt;
    }
    const sockaddr_in local = loopback(request.from, 0);
    const sockaddr_in server = loopback("127.0.0.1", request.port);
    timeval limit{kReceiveLimitSeconds, 0};
    // With this receive limit, a recv that waits 60 seconds without data returns an error, which
    // ends in nullopt.
    setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        return std::nullopt;
    }
    // Connection: close makes the server end the connection after its reply, which the read loop
    // below needs in order to stop (recv returning 0).
    std::string text = request.method + " " + request.target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(request.port) +
                       "\r\nConnection: close\r\n";
    for (const std::string& header : request.headers) {
        text += header + "\r\n";
    }
    // Only POST gets Content-Type and Content-Length; the body is appended for every method.
    if (request.method == "POST") {
        text += "Content-Type: " + request.contentType +
                "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    text += "\r\n" + request.body;
    if (!sendAll(socket.fd(), text)) {
        return std::nullopt;
    }
    std::string received;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos || received.size() < 12) {
        return std::nullopt;
    }
    LoopbackReply reply;
    // The prefix and size checks above ensure the status code starts at index 9: "HTTP/1.1 404 Not
    // Found" gives 404.
    reply.status = std::atoi(received.c_str() + 9);
    reply.head = received.substr(0, headEnd);
    reply.body = received.substr(headEnd + 4);
    if (reply.header("Transfer-Encoding") == "chunked") {
        std::string body;
        std::size_t at = 0;
        // Chunked bodies are rebuilt from pieces of "hex size, CRLF, data, CRLF" up to the zero
        // chunk, so "5\r\nhello\r\n0\r\n\r\n" gives hello; any trailer is dropped.
        while (at < reply.body.size()) {
            const std::size_t lineEnd = reply.body.find("\r\n", at);
            const std::size_t size = std::stoul(reply.body.substr(at, lineEnd - at), nullptr, 16);
            if (size == 0 || lineEnd == std::string::npos) {
                break;
            }
            body += reply.body.substr(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        reply.body = body;
    }
    return reply;
}

std::string searchBody(const std::string& keywords)
{
    return encodedField("GetType", "1") + "&" + encodedField("Value1", keywords);
}

std::string loginBody(const std::string& name, const std::string& password)
{
    return encodedField("UserName", name) + "&" + encodedField("Password", password);
}

std::string usageBody(const std::string& app, const std::string& type)
{
    return encodedField("AppName", app) + "&" + encodedField("TongjiType", type);
}

std::optional<long long> metricSample(const std::string& exposition, const std::string& series)
{
    const std::string start = series + ' ';
    for (std::size_t at = exposition.find(start); at != std::string::npos;
         at = exposition.find(start, at + 1)) {
        if (at == 0 || exposition[at - 1] == '\n') {
            // A match counts only at the start of a line and followed by a blank, so series
            // a_total does not match b_a_total or a labelled a_total{...}; std::atoll keeps the
            // integer part, so "a_total 3.5" gives 3.
            return std::atoll(exposition.c_str() + at + start.size());
        }
    }
    return std::nullopt;
}
