// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plain HTTP/1.1 client for tests that need to choose the address a request comes
// from: the socket is bound to a loopback address of the test's choice (127.0.0.2, ...)
// before it connects, so the server sees several clients on one machine. One request per
// connection ("Connection: close"); the reply is read until the server closes.

#include <optional>
#include <string>
#include <vector>

struct LoopbackReply
{
    int status = 0;
    std::string head; ///< status line and headers
    std::string body;

    /// The value of a header (name without regard to case), or empty.
    std::string header(const std::string& name) const;
};

struct LoopbackRequest
{
    std::string from = "127.0.0.1"; ///< local address the request comes from
    int port = 0;                   ///< on 127.0.0.1
    std::string method = "GET";
    std::string target = "/";
    std::string body; ///< sent with a length when the method is POST
    std::string contentType = "application/x-www-form-urlencoded";
    /// Further header lines, "Name: value" each.
    std::vector<std::string> headers;
};

/// Sends the request and reads the whole reply; nullopt when the connection fails or
/// the reply is not HTTP.
std::optional<LoopbackReply> sendRequest(const LoopbackRequest& request);

/// The value of one sample of a GET /metrics reply: `series` is its name with its labels as
/// the server writes them (`zorvane_refusals_total{reason="body-too-large"}`); nullopt when
/// no line holds it.
std::optional<long long> metricSample(const std::string& exposition, const std::string& series);

/// "GetType=...&Value1=..." exactly as the client's search sends it.
std::string searchBody(const std::string& keywords);

/// "UserName=...&Password=..." exactly as the client's login check sends it.
std::string loginBody(const std::string& name, const std::string& password);

/// "AppName=...&TongjiType=..." exactly as the client's usage report sends it.
std::string usageBody(const std::string& app, const std::string& type);
