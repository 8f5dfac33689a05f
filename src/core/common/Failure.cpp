// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Failure.h"

#include "core/platform/HttpError.h"

using zorvane::platform::HttpError;

namespace {
constexpr int kTooManyRequests = 429;
} // namespace

TFailure FailureOf(const std::exception& error)
{
    // Text always carries the exception's message. Status stays 0 unless the error is a status
    // reply.
    TFailure failure;
    failure.Text = QString::fromUtf8(error.what());
    const auto* http = dynamic_cast<const HttpError*>(&error);
    // Any exception that is not an HttpError, such as a parse error, is taken as a malformed
    // reply.
    if (http == nullptr) {
        failure.Kind = FailureKind::Malformed;
        return failure;
    }
    switch (http->kind()) {
    case HttpError::Kind::CannotConnect:
        failure.Kind = FailureKind::CannotConnect;
        break;
    case HttpError::Kind::TimedOut:
        failure.Kind = FailureKind::TimedOut;
        break;
    case HttpError::Kind::Status:
        // 429: the service answered that this client may ask no more for now (the
        // address's daily budget): a refusal, not a fault of the service.
        failure.Kind =
            http->status() == kTooManyRequests ? FailureKind::Refused : FailureKind::HttpStatus;
        // Status is kept for both outcomes, so a 429 refusal still carries 429 for the log text.
        failure.Status = http->status();
        break;
    case HttpError::Kind::BadReply:
        failure.Kind = FailureKind::Malformed;
        break;
    }
    return failure;
}

QString DescribeFailureKind(FailureKind kind)
{
    switch (kind) {
    case FailureKind::CannotConnect:
        return QStringLiteral("cannot connect");
    case FailureKind::TimedOut:
        return QStringLiteral("timed out");
    case FailureKind::HttpStatus:
        return QStringLiteral("HTTP status");
    case FailureKind::Refused:
        return QStringLiteral("refused");
    case FailureKind::Malformed:
        return QStringLiteral("malformed reply");
    }
    // Reached only for a value outside the enumerators, e.g. one cast from an integer; it then
    // gives empty text.
    return QString();
}
