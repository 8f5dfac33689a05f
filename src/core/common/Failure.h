// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Why a request of a worker failed, as it travels to the window inside the worker's
// message record: what kind of failure it was (so that the window can say it in the
// user's words) and a readable text naming the cause and the address (for the log and
// zorvane-cli).

#include <exception>

#include <QString>

/// What went wrong, as the user needs to know it.
enum class FailureKind
{
    CannotConnect, ///< the other side could not be reached (refused, unreachable, TLS)
    TimedOut,      ///< it was reached but did not answer in time
    HttpStatus,    ///< it answered with an error status
    Refused,       ///< it answered, and refused (a wrong password, a used-up daily budget)
    Malformed,     ///< it answered with something that cannot be read
};

/// One failure of a request.
struct TFailure
{
    FailureKind Kind = FailureKind::CannotConnect;
    QString Text;   ///< readable cause, e.g. "Connection refused (http://127.0.0.1:1/Login)"
    int Status = 0; ///< the HTTP status for HttpStatus (and a refusal by status), else 0
};

/// The failure that `error` describes: an HTTP client's error by its kind (a 429 status
/// as a refusal), anything else as a reply that could not be read.
TFailure FailureOf(const std::exception& error);

/// A few words for `kind`: "cannot connect", "timed out", "HTTP status", "refused",
/// "malformed reply".
QString DescribeFailureKind(FailureKind kind);
