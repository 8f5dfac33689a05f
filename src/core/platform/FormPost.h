// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A synchronous form POST in the manner of component clients that take a list of
// "name=value" lines: each line is split at its first "=", name and value are
// form-encoded (formEncode), rejoined with "=" and the lines joined with "&".
// The request is HTTP/1.1 with the user agent "Mozilla/3.0 (compatible; Indy Library)";
// a redirect answer is a failure, never followed. Raises HttpError like HttpClient on
// any failure; the read time-out is the longest time without a byte moving, the total
// time-out (60 s unless set) the longest the whole request may take.

#include <chrono>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorvane::platform {

class FormPost
{
public:
    FormPost() = default;

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    /// Longest the whole request may take (CurlTransfer::deadline() of it applies).
    void setTotalTimeout(std::chrono::milliseconds timeout) { m_totalTimeout = timeout; }

    /// Posts the form to `url` and returns the reply body.
    QByteArray post(const QByteArray& url, const QStringList& lines) const;

    /// The request body post() sends for `lines`.
    static QByteArray encodeForm(const QStringList& lines);

    /// ASCII letters, digits and "*-._" stay; a blank becomes "+"; everything else is
    /// "%XX" (upper-case hex) per byte of its UTF-8 form.
    static QByteArray formEncode(const QString& text);

private:
    std::chrono::milliseconds m_connectTimeout{60000};
    std::chrono::milliseconds m_readTimeout{60000};
    std::chrono::milliseconds m_totalTimeout{60000};
};

} // namespace zorvane::platform
