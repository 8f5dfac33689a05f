// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/FormPost.h"

#include "core/platform/CurlTransfer.h"

namespace zorvane::platform {
namespace {

// Sent as the User-Agent of every post(); it cannot be changed per instance.
constexpr const char* kAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Characters copied unencoded. Any UTF-8 byte of 0x80 or above matches none of these ranges,
// whatever the sign of char, so such bytes are always percent-encoded.
bool keptAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

} // namespace

QByteArray FormPost::formEncode(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    // Reserves the worst case of three output bytes per input byte, so the loop never reallocates.
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (keptAsIs(c)) {
            encoded.append(c);
        } else if (c == ' ') {
            encoded.append('+');
        } else {
            // Cast first: a plain char may be negative, and shifting it would index kHex out of
            // range. Example: "é" is UTF-8 C3 A9, giving "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            encoded.append('%');
            encoded.append(kHex[byte >> 4]);
            encoded.append(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

QByteArray FormPost::encodeForm(const QStringList& lines)
{
    QByteArray body;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // "&" goes between lines, never before the first. An empty list gives an empty body; an
        // empty line still adds a separator, so ["", "x"] gives "&x".
        if (i > 0) {
            body.append('&');
        }
        const QString& line = lines[i];
        // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c", whose "=" is encoded
        // as "%3D".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            body.append(formEncode(line)); // a line without "=" is a bare name
            continue;
        }
        body.append(formEncode(line.left(equals)));
        body.append('=');
        body.append(formEncode(line.mid(equals + 1)));
    }
    return body;
}

QByteArray FormPost::post(const QByteArray& url, const QStringList& lines) const
{
    CurlTransfer::Request request;
    request.url = url;
    request.post = true;
    request.body = encodeForm(lines);
    request.contentType = "application/x-www-form-urlencoded";
    request.agent = kAgent;
    request.version = CurlTransfer::Version::Http11;
    // A redirect answer is not followed here.
    request.followRedirects = false;
    request.connectTimeout = m_connectTimeout;
    request.stallTimeout = m_readTimeout;
    request.totalTimeout = CurlTransfer::deadline(m_totalTimeout);
    CurlTransfer transfer;
    return transfer.perform(request).body;
}

} // namespace zorvane::platform
