// SPDX-License-Identifier: GPL-3.0-or-later
// Parse throughput and peak memory of our HTML parser against gumbo on the same bytes.
//
//   bench_html_parser [--quick] [--reps N]
//
// Pages: a generated result page (the form the powerful search reads) and a generated
// general page, each at 1 MB and 10 MB (64 KB and 640 KB with --quick). For each: MB/s of
// both parsers (median of the runs, the two run in turn), their ratio, the 10 MB / 1 MB time
// ratio, and the peak memory per input byte, measured in a forked child from its resident
// set before the parse and its high-water mark after it.
//
// Our parser's time covers what a caller pays: decoding the UTF-8 bytes to UTF-16, parsing,
// and destroying the result; gumbo's covers gumbo_parse and gumbo_destroy_output.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QString>

#include <gumbo.h>

#include "PageGenerator.h"
#include "core/html/THtmlParser.h"

using zorvane::bench::PageGenerator;

namespace {

using Clock = std::chrono::steady_clock;

void ParseOurs(const std::string& page, const std::function<void()>& whileAlive = {})
{
    THtmlParser parser;
    parser.Parse(QString::fromUtf8(page.data(), qsizetype(page.size())));
    if (whileAlive) {
        whileAlive();
    }
}

void ParseGumbo(const std::string& page, const std::function<void()>& whileAlive = {})
{
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    if (whileAlive) {
        whileAlive();
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

using ParseFunction = void (*)(const std::string&, const std::function<void()>&);

double Seconds(ParseFunction parse, const std::string& page)
{
    const auto start = Clock::now();
    parse(page, {});
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A "VmRSS:" or "VmHWM:" figure of this process in bytes.
long long StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atoll(line.c_str() + std::strlen(key)) * 1024;
        }
    }
    return -1;
}

// Peak memory of one parse in a child process: high-water mark after the parse (with the
// result still alive) minus the resident set before it.
long long PeakBytes(ParseFunction parse, const std::string& page)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        // A child starts with its parent's high-water mark: reset it to the current size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long long before = StatusBytes("VmRSS:");
        long long peak = -1;
        parse(page, [&peak] { peak = StatusBytes("VmHWM:"); });
        const long long used = peak - before;
        const ssize_t written = write(fds[1], &used, sizeof used);
        _exit(written == sizeof used ? 0 : 1);
    }
    close(fds[1]);
    long long used = -1;
    if (read(fds[0], &used, sizeof used) != sizeof used) {
        used = -1;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return used;
}

struct Result
{
    double oursSeconds;
    double gumboSeconds;
    long long oursPeak;
    long long gumboPeak;
};

Result Measure(const std::string& page, int reps)
{
    Result result{};
    result.oursPeak = PeakBytes(ParseOurs, page);
    result.gumboPeak = PeakBytes(ParseGumbo, page);
    Seconds(ParseOurs, page); // warm-up
    Seconds(ParseGumbo, page);
    std::vector<double> ours;
    std::vector<double> gumbo;
    for (int i = 0; i < reps; ++i) {
        ours.push_back(Seconds(ParseOurs, page));
        gumbo.push_back(Seconds(ParseGumbo, page));
    }
    result.oursSeconds = Median(ours);
    result.gumboSeconds = Median(gumbo);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    int reps = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_html_parser [--quick] [--reps N]\n");
            return 2;
        }
    }
    const std::size_t small = quick ? (64u << 10) : (1u << 20);
    const std::size_t large = small * 10;
    const char* smallName = quick ? "64 KB" : "1 MB";
    const char* largeName = quick ? "640 KB" : "10 MB";

    struct Kind
    {
        const char* name;
        std::string (*make)(std::size_t);
    };
    const Kind kinds[] = {{"result page", PageGenerator::ResultPage},
                          {"general page", PageGenerator::GeneralPage}};

    std::printf("%-13s %-7s %11s %11s %7s %12s %12s\n", "page", "size", "ours MB/s", "gumbo MB/s",
                "ratio", "ours B/byte", "gumbo B/byte");
    for (const Kind& kind : kinds) {
        Result results[2];
        for (int s = 0; s < 2; ++s) {
            const std::string page = kind.make(s == 0 ? small : large);
            const int runs = reps > 0 ? reps : (quick ? 1 : (s == 0 ? 9 : 3));
            results[s] = Measure(page, runs);
            const double mb = double(page.size()) / (1 << 20);
            const Result& r = results[s];
            std::printf("%-13s %-7s %11.1f %11.1f %6.2fx %12.1f %12.1f\n", kind.name,
                        s == 0 ? smallName : largeName, mb / r.oursSeconds, mb / r.gumboSeconds,
                        r.gumboSeconds / r.oursSeconds, double(r.oursPeak) / double(page.size()),
                        double(r.gumboPeak) / double(page.size()));
        }
        std::printf("%-13s time %s / %s: ours %.2f, gumbo %.2f\n", kind.name, largeName, smallName,
                    results[1].oursSeconds / results[0].oursSeconds,
                    results[1].gumboSeconds / results[0].gumboSeconds);
    }
    return 0;
}
