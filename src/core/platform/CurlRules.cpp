// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/CurlRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/platform/HttpError.h"

namespace zorvane::platform::curlrules {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl write callback: returning anything but `bytes` makes libcurl stop with
// CURLE_WRITE_ERROR. tooLarge lets conclude report that as the size cap rather than as a write
// failure.
size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    // Compares against the room left instead of adding to the size, which cannot overflow. With
    // 100 bytes of room left, a 200-byte chunk is refused.
    if (bytes > static_cast<size_t>(CurlTransfer::kMaxReplyBytes - state->body.size())) {
        state->tooLarge = true;
        return 0; // aborts the transfer before anything is allocated for it
    }
    state->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Called once per header line, the status lines of interim replies and redirect hops included.
// Each status line overwrites reason, so the phrase of the final reply is the one kept.
size_t readHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the reason follows the second blank
        const qsizetype first = line.indexOf(' ');
        // "HTTP/1.1 404 Not Found" gives "Not Found"; a status line without a reason, such as
        // "HTTP/2 404", has no second blank, so the reason becomes empty.
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        state->reason = second < 0 ? QByteArray() : line.mid(second + 1).trimmed();
    }
    return bytes;
}

// Progress callback, called repeatedly while the transfer runs, also when nothing moves. Any
// change in the sum of bytes received and sent restarts the stall clock.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* state = static_cast<TransferState*>(user);
    const Clock::time_point now = Clock::now();
    const curl_off_t moved = dlnow + ulnow;
    if (moved != state->lastMoved) {
        state->lastMoved = moved;
        state->lastProgress = now;
        return 0;
    }
    // With a 30000 ms stall timeout, a sum unchanged for 30 s sets stalled and aborts the
    // transfer.
    if (now - state->lastProgress >= state->stallTimeout) {
        state->stalled = true;
        return 1; // aborts with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

std::string describeDuration(std::chrono::milliseconds duration)
{
    // Whole seconds read as seconds: 30000 gives "30 s", 1500 gives "1500 ms".
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

std::string withUrl(const std::string& message, const QByteArray& url)
{
    return message + " (" + url.toStdString() + ")";
}

/// What kind of failure a libcurl error code stands for.
HttpError::Kind failureKind(CURLcode code)
{
    // Errors met while reaching or talking to the server count as CannotConnect and a libcurl
    // time-out as TimedOut. Any other code, too many redirects included, counts as BadReply.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpError::Kind::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::TimedOut;
    default:
        return HttpError::Kind::BadReply;
    }
}

long atLeastOneMs(std::chrono::milliseconds duration)
{
    // libcurl takes 0 as "use the default": no overall limit, or its built-in connect limit. A
    // zero or negative duration therefore becomes 1 ms instead.
    return static_cast<long>(std::max<std::int64_t>(1, duration.count()));
}

} // namespace

void HeaderList::add(const QByteArray& line)
{
    // curl_slist_append returns null on failure and leaves the old list intact. Keeping m_list
    // then drops only this line, and the list is still freed.
    if (curl_slist* grown = curl_slist_append(m_list, line.constData())) {
        m_list = grown;
    }
}

void configure(CURL* curl, TransferParts& parts)
{
    const CurlTransfer::Request& request = parts.request;
    TransferState& state = parts.state;
    // The callbacks read the stall limit and the clock from state, so both are set here, before
    // any callback can run.
    state.stallTimeout = request.stallTimeout;
    state.started = Clock::now();
    state.lastProgress = state.started;
    // Cleared so conclude can tell whether libcurl wrote a message of its own.
    parts.error[0] = '\0';
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" with a POST and
    // waiting for the server's go-ahead.
    parts.headers.add("Expect:");
    if (request.post && !request.contentType.isEmpty()) {
        parts.headers.add("Content-Type: " + request.contentType);
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, parts.error);
    // Only web addresses: a link taken from a page must not reach local files.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     request.version == CurlTransfer::Version::Http10 ? CURL_HTTP_VERSION_1_0
                                                                      : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, CurlTransfer::kMaxRedirects);
    if (!request.agent.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.constData());
    }
    if (!request.referer.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_REFERER, request.referer.constData());
    }
    // libcurl keeps this pointer, not a copy, which is why the list lives in parts until the
    // transfer ends.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, parts.headers.get());
    // A service with a certificate authority of its own: the bundle replaces the system's.
    if (const char* authorities = std::getenv(CurlTransfer::kCaFileVariable);
        authorities != nullptr && authorities[0] != '\0') {
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (request.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // An explicit size lets the body hold NUL bytes; without it libcurl would measure the body
        // with strlen. The body pointer is used, not copied, so request must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, atLeastOneMs(request.connectTimeout));
    if (request.totalTimeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, atLeastOneMs(request.totalTimeout));
    }
    // Refuses early, with CURLE_FILESIZE_EXCEEDED, when the announced length exceeds the cap;
    // writeBody covers replies whose length is not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(CurlTransfer::kMaxReplyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    // libcurl calls the progress callback only when the progress meter is on; without this the
    // stall check never runs.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

CurlTransfer::Reply conclude(CURL* curl, CURLcode code, TransferParts& parts, int& status)
{
    const CurlTransfer::Request& request = parts.request;
    const TransferState& state = parts.state;
    long replyStatus = 0;
    // Read before any error is raised, so the caller gets the status in every case.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &replyStatus);
    status = static_cast<int>(replyStatus);

    if (code != CURLE_OK) {
        // Size and stall are checked first, since their libcurl codes (a write error, an abort by
        // callback) would otherwise produce a vaguer message.
        if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            throw HttpError(withUrl("Reply larger than 16 MiB", request.url), status,
                            HttpError::Kind::BadReply);
        }
        if (state.stalled) {
            throw HttpError(withUrl("Request timed out after " +
                                        describeDuration(request.stallTimeout) +
                                        " without progress",
                                    request.url),
                            status, HttpError::Kind::TimedOut);
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            // The whole request ran out of time, though bytes kept moving; or the
            // connection could not be made in time.
            // Whichever limit lies nearer to the time taken was the one reached.
            const auto taken =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.started);
            // With connect 30000 ms and total 60000 ms, 60010 ms taken is 10 from the total and
            // 30010 from connect, so the total is blamed; 30005 ms taken blames the other limit.
            const bool overall = request.totalTimeout.count() > 0 &&
                                 std::chrono::abs(taken - request.totalTimeout) <=
                                     std::chrono::abs(taken - request.connectTimeout);
            throw HttpError(
                withUrl(overall
                            ? "Request took longer than " + describeDuration(request.totalTimeout)
                            : "Request timed out after " + describeDuration(request.stallTimeout) +
                                  " without progress",
                        request.url),
                status, HttpError::Kind::TimedOut);
        }
        const HttpError::Kind kind = failureKind(code);
        // A failed connection carries the system's errno, whose text, such as "Connection
        // refused", is clearer than libcurl's. No reply exists, so the status is 0.
        if (code == CURLE_COULDNT_CONNECT) {
            long osError = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
            if (osError != 0) {
                throw HttpError(
                    withUrl(std::error_code(static_cast<int>(osError), std::generic_category())
                                .message(),
                            request.url),
                    0, kind);
            }
        }
        // libcurl's own message in the error buffer is more specific than the generic text for the
        // code, so it comes first.
        const std::string detail = parts.error[0] != '\0' ? parts.error : curl_easy_strerror(code);
        throw HttpError(withUrl(detail, request.url), status, kind);
    }

    if (!request.followRedirects && replyStatus >= 300 && replyStatus < 400) {
        // Going on elsewhere would resend the request (a POST's body included) to an
        // address nobody chose.
        std::string message = "HTTP " + std::to_string(replyStatus) + " redirect refused";
        char* location = nullptr;
        // libcurl works out the redirect target even when it does not follow it, so the refusal
        // can name where the redirect pointed.
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location != nullptr) {
            message += std::string(" (to ") + location + ")";
        }
        throw HttpError(withUrl(message, request.url), status, HttpError::Kind::Status);
    }
    // 401 and 407 come back as replies with their body rather than as errors. Any other status
    // from 400 up raises, e.g. "HTTP 404 Not Found (url)".
    if (replyStatus >= 400 && replyStatus != 401 && replyStatus != 407) {
        std::string message = "HTTP " + std::to_string(replyStatus);
        if (!state.reason.isEmpty()) {
            message += " " + state.reason.toStdString();
        }
        throw HttpError(withUrl(message, request.url), status, HttpError::Kind::Status);
    }
    return CurlTransfer::Reply{status, std::move(parts.state.body)};
}

} // namespace zorvane::platform::curlrules
