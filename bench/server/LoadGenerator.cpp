// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server-load [--addresses N] PORT SECONDS CONNECTIONS KEYWORD...: posts search
// requests, made with the client's own encoder, to 127.0.0.1:PORT/PellowinSearch from
// CONNECTIONS threads (one kept-alive connection each) for SECONDS, cycling through the
// keywords. The connections come from 127.0.0.1, or with --addresses N above 1 from N
// addresses in turn (127.0.3.1 on), as the clients of N users would: the server gives each
// address its turns. Prints one line: requests=N errors=N seconds=S p50_ms=X p90_ms=X
// p99_ms=X max_ms=X.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include <httplib.h>

#include "core/platform/FormPost.h"
#include "protocol/ParamEncoding.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nearest-rank percentile of an ascending list, rounding the index down: for 100 values and 0.99,
// index is floor(0.99 × 99) = 98. An empty list returns 0, which also keeps size() - 1 from
// wrapping.
double percentile(std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

} // namespace

int main(int argc, char** argv)
{
    int addresses = 1;
    // --addresses is only recognised as the first argument. Shifting argc and argv by two lets the
    // positional checks below read as if it were absent.
    if (argc > 2 && std::string(argv[1]) == "--addresses") {
        // Out-of-range counts are clamped. With at most 250, the last octet t % addresses + 1
        // stays between 1 and 250.
        addresses = std::clamp(std::atoi(argv[2]), 1, 250);
        argc -= 2;
        argv += 2;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: zorvane-server-load [--addresses N] PORT SECONDS "
                             "CONNECTIONS KEYWORD...\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    const int connections = std::max(1, std::atoi(argv[3]));
    // Bodies are encoded once per keyword before the clock starts, so encoding costs nothing
    // inside the timed loop.
    std::vector<std::string> bodies;
    for (int i = 4; i < argc; ++i) {
        const QString keywords = QString::fromUtf8(argv[i]);
        bodies.push_back(zorvane::platform::FormPost::encodeForm(
                             {QStringLiteral("GetType=") + EncodeParam(QStringLiteral("1")),
                              QStringLiteral("Value1=") + EncodeParam(keywords)})
                             .toStdString());
    }

    std::atomic<long> errors{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        // Each thread writes only its own latencies slot, so no lock is needed. Only the shared
        // error count is atomic.
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            if (addresses > 1) {
                client.set_interface("127.0.3." + std::to_string(t % addresses + 1));
            }
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            auto& mine = latencies[static_cast<std::size_t>(t)];
            // Starting n at t staggers the threads over the keywords. With 3 keywords, thread 2
            // posts the third keyword first, thread 3 the first.
            for (std::size_t n = static_cast<std::size_t>(t); Clock::now() < end; ++n) {
                const auto begin = Clock::now();
                const auto result = client.Post("/PellowinSearch", bodies[n % bodies.size()],
                                                "application/x-www-form-urlencoded");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                // A reply counts only with status 200 and a body starting with '['. Failed
                // requests add no latency, so percentiles cover successes only.
                if (!result || result->status != 200 || result->body.empty() ||
                    result->body.front() != '[') {
                    ++errors;
                } else {
                    mine.push_back(ms);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Elapsed runs until every thread has joined, so it can exceed SECONDS by the last request in
    // flight.
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (const auto& part : latencies) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end());
    std::printf("requests=%zu errors=%ld seconds=%.2f p50_ms=%.2f p90_ms=%.2f p99_ms=%.2f "
                "max_ms=%.2f\n",
                all.size(), errors.load(), elapsed, percentile(all, 0.50), percentile(all, 0.90),
                percentile(all, 0.99), all.empty() ? 0.0 : all.back());
    // Exits 0 only when nothing failed and at least one request succeeded.
    return errors.load() == 0 && !all.empty() ? 0 : 1;
}
