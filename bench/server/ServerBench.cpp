// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-server-bench: builds a generated catalogue (or keys an existing one of an earlier
// version), then compares on the same database in the same run the search of the first
// version (trigram index over the names, LegacySearch) with today's (search keys and the
// ranked index): per query, and under load from 4 threads in this process. Then it
// measures POST /PellowinSearch under concurrent load from a second process
// (zorvane-server-load): first as it is, then while a third process
// (zorvane-server-attack) attacks the server with slow clients, a header flood, a body
// flood, slow connections from 40 addresses for every connection place, and a flood of
// logins (each a password check). Each attacked run is reported as ratios against the unattacked
// one of the same run; the server is to keep at least 80 % of its throughput under each attack.
//
// Options: --rows N (1000000) --seconds S (10) --connections C (4) --repeat R (5)
//          --db FILE (kept and reused when it already holds N rows; default a temporary
//          file) --load PATH (the load generator; default beside this program)
//          --attack PATH (the attack generator; default beside this program)
//          --flood-mbit M (100: the floods' rate in megabits per second, as one client's
//          line may carry; 0: as fast as the loopback takes them)
//          --attacks LIST (slow,headers,body,slots,logins,empty-search,site-search: the
//          attacks to run)
//          --compare 0|1 (1: first the per-query and in-process comparisons)
//          --versus DB (another database with the same catalogue, e.g. PostgreSQL: the
//          two compared over HTTP in turns; it is filled when empty)
//          --site-pages 0|1 (1: the server's CPU for one powerful search on the site, with
//          the result lists kept and with none kept, on servers just started and on
//          servers that have served other searches)
//          --search-threads N, --search-threads-per-address N (the server's options of
//          those names)
//          --row-cache MIB, --posting-cache MIB (the server's options of those names)
//          --load-addresses N (1: the load's connections come from N addresses in turn, as
//          N users' would; from one, the server runs one of its searches at a time)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "LegacySearch.h"
#include "server/demo/DemoCatalogue.h"
#include "server/domain/Catalogue.h"
#include "server/domain/Numbers.h"
#include "server/domain/Utf8.h"
#include "server/http/ServerApp.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/Transaction.h"

using namespace zorvane::server;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    long long rows = 1'000'000;
    double seconds = 10;
    int connections = 4;
    int repeat = 5;
    std::string db;
    std::string load;
    std::string attack;
    double floodMbit = 100;
    /// The attacks run beside the load, by the attack generator's names.
    std::vector<std::string> attacks = {"slow",   "headers",      "body",       "slots",
                                        "logins", "empty-search", "site-search"};
    bool compare = true;   ///< the first version's search against today's, before the load
    bool sitePages = true; ///< the site's pages with result lists kept and none kept
    std::string versus;    ///< a second database (same catalogue) compared over HTTP
    unsigned searchThreads = ServerConfig().searchThreads;
    unsigned searchThreadsPerAddress = ServerConfig().searchThreadsPerAddress;
    int loadAddresses = 1; ///< addresses the load's connections come from
    std::int64_t rowCacheMegabytes = ServerConfig().rowCacheMegabytes;
    std::int64_t postingCacheMegabytes = ServerConfig().postingCacheMegabytes;
};

/// What one run of the load generator measured.
struct LoadFigures
{
    bool ok = false;
    long long requests = 0;
    long long errors = 0; ///< requests that failed (no reply, or not 200)
    double seconds = 1;
    double p50 = 0;
    double p99 = 0;
    double serverCpuMs = 0; ///< CPU time of this process (the server) during the run

    double throughput() const { return static_cast<double>(requests) / seconds; }
    double cpuPerSearchMs() const
    {
        return serverCpuMs / static_cast<double>(std::max(requests, 1LL));
    }
};

/// CPU time of this process, all threads, in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// The attack generator running beside the load, stopped (and waited for) with the object.
class AttackProcess
{
public:
    AttackProcess(const std::string& program, int port, const char* kind, double seconds,
                  double floodMbit)
    {
        std::vector<std::string> arguments = {program, std::to_string(port), kind,
                                              std::to_string(seconds), std::to_string(floodMbit)};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AttackProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    AttackProcess(const AttackProcess&) = delete;
    AttackProcess& operator=(const AttackProcess&) = delete;

    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Keywords of every length: long ones, 1 and 2 Chinese characters, 1 and 2 letters, and
// one that matches nothing.
const std::vector<std::string> kQueries = {
    "river",     "Harbor.Winter",  "1080p.BluRay", "Lantern",  "FLAC",
    "setup.iso", "星河的",         "第01集",       "国语中字", "王明著",
    "星河",      "风雪",           "中",           "王",       "mp",
    "x",         "nothing-matches"};

/// Calm and attacked runs take turns this many times per attack.
constexpr int kAttackRounds = 8;
/// The pause before each of them: the attack's time to get going.
constexpr auto kAttackRampUp = std::chrono::milliseconds(500);

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// CPU time of this thread in milliseconds: on a shared machine a steadier measure of a
/// query's own cost than the wall clock.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fill(Connection& connection, long long rows)
{
    const auto start = Clock::now();
    Catalogue catalogue(connection);
    DemoCatalogue demo(1);
    constexpr long long kBatch = 50'000;
    for (long long done = 0; done < rows;) {
        Transaction transaction(connection);
        std::vector<Ed2kLink> batch;
        for (long long i = 0; i < kBatch && done < rows; ++i, ++done) {
            batch.push_back(demo.next());
        }
        catalogue.addBatch(batch);
        transaction.commit();
        if (done % 1'000'000 == 0 && done < rows) {
            std::fprintf(stderr, "catalogue: %lld resources written in %.1f s\n", done,
                         since(start) / 1000);
        }
    }
    if (connection.dialect() == Dialect::Postgres) {
        const auto merging = Clock::now();
        catalogue.compactIndex();
        std::fprintf(stderr, "catalogue: search index merged into one segment in %.1f s\n",
                     since(merging) / 1000);
        connection.exec("VACUUM ANALYZE resource, search_block, search_segment");
    } else {
        catalogue.compactIndex();
        connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const double ms = since(start);
    std::printf("catalogue: %lld resources written in %.1f s (%.0f per second)\n", rows, ms / 1000,
                static_cast<double>(rows) / (ms / 1000));
}

using SearchFunction = std::function<std::size_t(Connection&, const std::string&)>;

std::size_t searchNow(Connection& connection, const std::string& keywords)
{
    return Catalogue(connection).search(keywords, 200).size();
}

std::size_t searchBefore(Connection& connection, const std::string& keywords)
{
    return legacySearch(connection, keywords, 200).size();
}

/// Per query, the old search beside today's; `withOld` false on PostgreSQL, which the
/// first version did not support.
void compareQueries(Connection& connection, int repeat, bool withOld)
{
    std::printf("\n%-16s %8s %9s %9s %8s %9s %9s %10s\n", "query", "old hits", "old ms", "(cpu)",
                "new hits", "new ms", "(cpu)", "old/new");
    double oldTotal = 0, newTotal = 0, oldCpuTotal = 0, newCpuTotal = 0;
    for (const auto& word : kQueries) {
        std::vector<double> oldTimes, oldCpu, newTimes, newCpu;
        std::size_t oldHits = 0, newHits = 0;
        for (int r = 0; r < repeat; ++r) {
            auto start = Clock::now();
            double cpu = threadCpuMs();
            oldHits = withOld ? searchBefore(connection, word) : 0;
            oldCpu.push_back(threadCpuMs() - cpu);
            oldTimes.push_back(since(start));
            start = Clock::now();
            cpu = threadCpuMs();
            newHits = searchNow(connection, word);
            newCpu.push_back(threadCpuMs() - cpu);
            newTimes.push_back(since(start));
        }
        oldTotal += median(oldTimes);
        newTotal += median(newTimes);
        oldCpuTotal += median(oldCpu);
        newCpuTotal += median(newCpu);
        const int pad = static_cast<int>(word.size() - utf8::length(word)) / 2;
        std::printf("%-*s %8zu %9.2f %9.2f %8zu %9.2f %9.2f %9.1fx\n", 16 + pad, word.c_str(),
                    oldHits, median(oldTimes), median(oldCpu), newHits, median(newTimes),
                    median(newCpu), median(oldCpu) / std::max(median(newCpu), 0.001));
    }
    if (!withOld) {
        std::printf("every query once, medians of %d runs: %.1f ms (cpu of this process %.1f ms; "
                    "the first version had no PostgreSQL search to compare)\n\n",
                    repeat, newTotal, newCpuTotal);
        return;
    }
    std::printf("every query once, medians of %d runs: old %.1f ms (cpu %.1f), new %.1f ms "
                "(cpu %.1f): old/new = %.1fx wall, %.1fx cpu\n\n",
                repeat, oldTotal, oldCpuTotal, newTotal, newCpuTotal,
                oldTotal / std::max(newTotal, 0.001), oldCpuTotal / std::max(newCpuTotal, 0.001));
}

struct InProcessFigures
{
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
};

/// `threads` threads, each with its own connection, search the keywords in turn for
/// `seconds`: searches per second and latency percentiles.
InProcessFigures loadInProcess(const std::string& db, int threads, double seconds,
                               const SearchFunction& search)
{
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    const auto started = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const auto connection = openConnection(db);
            auto& mine = latencies[static_cast<std::size_t>(t)];
            for (std::size_t n = static_cast<std::size_t>(t) * 5; Clock::now() < end; ++n) {
                const auto begin = Clock::now();
                search(*connection, kQueries[n % kQueries.size()]);
                mine.push_back(since(begin));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (const auto& part : latencies) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end());
    InProcessFigures figures;
    figures.perSecond = static_cast<double>(all.size()) / elapsed;
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[all.size() * 99 / 100];
    return figures;
}

void compareUnderLoad(const std::string& db, const Options& options, bool withOld)
{
    const InProcessFigures before =
        withOld ? loadInProcess(db, options.connections, options.seconds, searchBefore)
                : InProcessFigures{};
    const InProcessFigures now = loadInProcess(db, options.connections, options.seconds, searchNow);
    if (!withOld) {
        std::printf("in-process load, %d threads, every query in turn: %.0f searches/s, p50 %.2f "
                    "ms, p99 %.2f ms\n\n",
                    options.connections, now.perSecond, now.p50, now.p99);
        return;
    }
    std::printf("in-process load, %d threads, every query in turn:\n"
                "  old search: %.0f searches/s, p50 %.2f ms, p99 %.2f ms\n"
                "  new search: %.0f searches/s, p50 %.2f ms, p99 %.2f ms\n"
                "  new/old throughput %.1fx, old/new p99 %.1fx\n\n",
                options.connections, before.perSecond, before.p50, before.p99, now.perSecond,
                now.p50, now.p99, now.perSecond / std::max(before.perSecond, 0.001),
                before.p99 / std::max(now.p99, 0.001));
}

/// The names a result page lists, in order (what the client takes from it).
std::vector<std::string> pageNames(const std::string& page)
{
    std::vector<std::string> names;
    for (std::size_t at = page.find("/file/"); at != std::string::npos;
         at = page.find("/file/", at + 1)) {
        const std::size_t start = page.find("\">", at);
        const std::size_t end = page.find("</a>", start);
        if (start != std::string::npos && end != std::string::npos) {
            names.push_back(page.substr(start + 2, end - start - 2));
        }
    }
    return names;
}

/// One powerful search on a site server: its first address, then pages 1 to 10 (11
/// requests). Returns the names the result pages list, in order; nullopt when a request
/// failed.
std::optional<std::vector<std::string>> powerfulSearch(httplib::Client& client,
                                                       const std::string& keyword)
{
    std::vector<std::string> found;
    for (int page = 0; page <= 10; ++page) {
        std::string target =
            "/s.php?w=" + httplib::detail::encode_query_param(keyword) + "&order=0";
        if (page > 0) {
            target += "&page=" + std::to_string(page);
        }
        const auto reply = client.Get(target);
        if (!reply || reply->status != 200) {
            return std::nullopt;
        }
        if (page > 0) {
            const auto onPage = pageNames(reply->body);
            found.insert(found.end(), onPage.begin(), onPage.end());
        }
    }
    return found;
}

/// The server's CPU for one powerful search on the site, with the result lists kept and
/// with none kept, each keyword once on two servers on the same database, in kSiteRounds
/// rounds of two new servers each (so that every search is the first of its keyword on
/// its server). A keyword's figure is the least of its rounds: the same work each time,
/// whatever else the machine did.
///
/// Measured twice: on servers just started, and on servers that have first served
/// powerful searches of other keywords. A server just started pays once for what a
/// running one has done long ago (its connections' first reads of the catalogue's common
/// pages, the index's upper levels and rows that many names share, and their first
/// statements); both sides pay it, so it narrows the ratio of servers just started.
/// Returns the number of failures.
int compareSitePages(const std::string& db)
{
    constexpr int kSiteRounds = 3;
    const std::vector<std::string> keywords = {"river",    "Harbor", "Lantern", "FLAC", "星河",
                                               "国语中字", "风雪",   "王",      "mp",   "x"};
    // Keywords that share no word and no prefix with the measured ones.
    const std::vector<std::string> warmUp = {"Garden", "Ocean",  "归途",      "灯火",
                                             "HEVC",   "epub",   "李",        "双语字幕",
                                             "Copper", "Signal", "PhotoTool", "春晓"};
    constexpr double kUnmeasured = 1e300;
    int failures = 0;
    for (const bool warm : {false, true}) {
        // Per side (none kept, kept) and keyword: the least CPU of the rounds, and the
        // names of every page of the first round.
        std::vector<std::vector<double>> least(2,
                                               std::vector<double>(keywords.size(), kUnmeasured));
        std::vector<std::vector<std::vector<std::string>>> names(2);
        for (int round = 0; round < kSiteRounds; ++round) {
            std::vector<std::unique_ptr<ServerApp>> servers;
            for (const std::int64_t megabytes : {std::int64_t{0}, std::int64_t{32}}) {
                ServerConfig config;
                config.servicePort = 0;
                config.sitePort = 0;
                config.databasePath = db;
                config.siteSearchLimit = 1'000'000'000;
                config.siteCacheMegabytes = megabytes;
                servers.push_back(std::make_unique<ServerApp>(config));
                servers.back()->start();
                if (warm) {
                    httplib::Client client("127.0.0.1", servers.back()->sitePort());
                    client.set_keep_alive(true);
                    for (const auto& word : warmUp) {
                        failures += powerfulSearch(client, word) ? 0 : 1;
                    }
                }
            }
            for (std::size_t k = 0; k < keywords.size(); ++k) {
                for (std::size_t side = 0; side < servers.size(); ++side) {
                    httplib::Client client("127.0.0.1", servers[side]->sitePort());
                    client.set_keep_alive(true);
                    const double processBefore = processCpuMs();
                    const double clientBefore = threadCpuMs();
                    auto found = powerfulSearch(client, keywords[k]);
                    // The client runs in this thread: its own CPU is taken out.
                    const double cpu =
                        (processCpuMs() - processBefore) - (threadCpuMs() - clientBefore);
                    least[side][k] = std::min(least[side][k], cpu);
                    if (!found) {
                        ++failures;
                        found.emplace();
                    }
                    if (round == 0) {
                        names[side].push_back(std::move(*found));
                    } else if (*found != names[side][k]) {
                        ++failures; // the same search, another day: the same pages
                    }
                }
            }
            for (auto& server : servers) {
                server->stop();
            }
        }
        std::printf("site: one powerful search (11 requests: the first address, pages 1 to 10) "
                    "on servers %s, server CPU in ms, result lists none kept / kept (least of "
                    "%d rounds):\n",
                    warm ? "that first served powerful searches of other keywords" : "just started",
                    kSiteRounds);
        double total[2] = {0, 0};
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            const bool same = names[0][k] == names[1][k];
            failures += same ? 0 : 1;
            total[0] += least[0][k];
            total[1] += least[1][k];
            const int pad = static_cast<int>(keywords[k].size() - utf8::length(keywords[k])) / 2;
            std::printf("  %-*s %4zu results  %8.2f / %6.2f  %6.1fx%s\n", 12 + pad,
                        keywords[k].c_str(), names[1][k].size(), least[0][k], least[1][k],
                        least[0][k] / std::max(least[1][k], 0.01), same ? "" : "  (PAGES DIFFER)");
        }
        const double ratio = total[0] / std::max(total[1], 0.01);
        std::printf("  all keywords: %.1f / %.1f ms: %.1fx less CPU with the lists kept %s; "
                    "pages %s\n\n",
                    total[0], total[1], ratio, ratio >= 5 ? "(5x or more)" : "(BELOW 5x)",
                    names[0] == names[1] ? "identical" : "DIFFER");
    }
    return failures;
}

/// Runs the load generator against `port` for `seconds`; with a label, prints its line.
LoadFigures loadOn(const Options& options, int port, double seconds,
                   const std::vector<std::string>& queries, const char* label)
{
    std::string command = "'" + options.load + "' --addresses " +
                          std::to_string(options.loadAddresses) + " " + std::to_string(port) + " " +
                          std::to_string(seconds) + " " + std::to_string(options.connections);
    for (const auto& word : queries) {
        command += " '" + word + "'";
    }
    command += " 2>&1";
    LoadFigures figures;
    const double cpuBefore = processCpuMs();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::printf("load: cannot start %s\n", options.load.c_str());
        return figures;
    }
    char line[512] = {};
    std::string output;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        output += line;
    }
    const int status = pclose(pipe);
    figures.serverCpuMs = processCpuMs() - cpuBefore;
    std::sscanf(output.c_str(),
                "requests=%lld errors=%lld seconds=%lf p50_ms=%lf p90_ms=%*f p99_ms=%lf",
                &figures.requests, &figures.errors, &figures.seconds, &figures.p50, &figures.p99);
    figures.ok = status == 0;
    if (label != nullptr) {
        std::printf("load (%s), %d connections from %d address(es) of a second process: %s", label,
                    options.connections, options.loadAddresses, output.c_str());
        std::printf("  throughput %.0f requests per second\n", figures.throughput());
    }
    return figures;
}

/// POST /PellowinSearch over HTTP on two databases (SQLite and PostgreSQL, say) in turns
/// of a few seconds, so that the machine's other work weighs on both alike; their
/// throughput and latency, and the second's against the first. Returns the failures.
int compareEngines(const Options& options, const std::string& first, const std::string& second)
{
    constexpr int kRounds = 6;
    struct Engine
    {
        std::string db;
        std::unique_ptr<ServerApp> app;
        std::vector<LoadFigures> rounds;
    };
    std::vector<Engine> engines;
    for (const std::string& db : {first, second}) {
        ServerConfig config;
        config.servicePort = 0;
        config.sitePort = 0;
        config.databasePath = db;
        config.searchLimit = 1'000'000'000;
        config.searchThreads = options.searchThreads;
        config.searchThreadsPerAddress = options.searchThreadsPerAddress;
        config.rowCacheMegabytes = options.rowCacheMegabytes;
        config.postingCacheMegabytes = options.postingCacheMegabytes;
        config.postingCacheMegabytes = options.postingCacheMegabytes;
        engines.push_back({db, std::make_unique<ServerApp>(config), {}});
        engines.back().app->start();
    }
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    int failures = 0;
    for (Engine& engine : engines) {
        loadOn(options, engine.app->servicePort(), 1, kQueries, nullptr); // warm up
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Engine& engine : engines) {
            engine.rounds.push_back(loadOn(options, engine.app->servicePort(),
                                           options.seconds / kRounds, kQueries, nullptr));
            failures += engine.rounds.back().ok ? 0 : 1;
        }
    }
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    std::printf("engines over HTTP, every query in turn, %d connections from %d address(es), "
                "%d rounds of %.1f s "
                "each in turn (p50, p99: medians of the rounds):\n",
                options.connections, options.loadAddresses, kRounds, options.seconds / kRounds);
    double throughput[2] = {0, 0};
    double p99s[2] = {0, 0};
    for (std::size_t e = 0; e < engines.size(); ++e) {
        double requests = 0, seconds = 0;
        std::vector<double> p50, p99;
        for (const LoadFigures& round : engines[e].rounds) {
            requests += static_cast<double>(round.requests);
            seconds += round.seconds;
            p50.push_back(round.p50);
            p99.push_back(round.p99);
        }
        throughput[e] = requests / std::max(seconds, 0.001);
        p99s[e] = median(p99);
        std::printf("  %-12s %8.0f searches/s  p50 %6.2f ms  p99 %6.2f ms\n",
                    isPostgresAddress(engines[e].db) ? "PostgreSQL" : "SQLite", throughput[e],
                    median(p50), p99s[e]);
    }
    std::printf("  second/first throughput %.2fx; second's p99 %.2f ms\n\n",
                throughput[1] / std::max(throughput[0], 0.001), p99s[1]);
    for (Engine& engine : engines) {
        engine.app->stop();
    }
    return failures;
}

int runLoad(const Options& options, const std::string& db)
{
    ServerConfig config;
    config.servicePort = 0;
    config.sitePort = 0;
    config.databasePath = db;
    // All the load comes from one address: its daily result budget must not end the run.
    // The attacks' searches have no end of budget either: only the sharing of the server
    // between addresses holds them.
    config.searchLimit = 1'000'000'000;
    config.searchThreads = options.searchThreads;
    config.searchThreadsPerAddress = options.searchThreadsPerAddress;
    config.rowCacheMegabytes = options.rowCacheMegabytes;
    config.postingCacheMegabytes = options.postingCacheMegabytes;
    ServerApp app(config);
    app.start();

    const auto loadFor = [&](double seconds, const std::vector<std::string>& queries,
                             const char* label) {
        return loadOn(options, app.servicePort(), seconds, queries, label);
    };
    const auto loadWith = [&](const std::vector<std::string>& queries, const char* label) {
        return loadFor(options.seconds, queries, label);
    };
    // Server-side log lines would drown the figures; they go to /dev/null meanwhile.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    int failures = 0;
    failures += loadWith(kQueries, "every query in turn, new search").ok ? 0 : 1;

    // The same load while a third process attacks. Calm and attacked runs take turns in
    // short rounds, so that what else the machine does meanwhile weighs on both alike;
    // each attack starts half a second before its run and ends with it (and each calm run
    // follows the same pause).
    struct Attacked
    {
        const char* kind;
        const char* label;
        bool onSite = false;               ///< attacks the site's port
        std::vector<LoadFigures> calm;     ///< per round, unattacked
        std::vector<LoadFigures> attacked; ///< per round, under the attack
    };
    std::vector<Attacked> attacks;
    for (Attacked known : std::initializer_list<Attacked>{
             {"slow", "slow clients (200 from 127.0.0.2)", false, {}, {}},
             {"headers", "header flood (4 connections)", false, {}, {}},
             {"body", "body flood (4 connections)", false, {}, {}},
             {"slots", "connection slots (40 addresses x 32)", false, {}, {}},
             {"logins", "login flood (64 clients)", false, {}, {}},
             {"empty-search", "empty-search flood (8 from 127.0.0.2)", false, {}, {}},
             {"site-search", "/s.php empty-search flood (8 conn.)", true, {}, {}}}) {
        if (std::find(options.attacks.begin(), options.attacks.end(), known.kind) !=
            options.attacks.end()) {
            attacks.push_back(known);
        }
    }
    const double roundSeconds = options.seconds / kAttackRounds;
    for (Attacked& attack : attacks) {
        for (int round = 0; round < kAttackRounds; ++round) {
            std::this_thread::sleep_for(kAttackRampUp); // as before an attacked run
            attack.calm.push_back(loadFor(roundSeconds, kQueries, nullptr));
            AttackProcess attacker(options.attack,
                                   attack.onSite ? app.sitePort() : app.servicePort(), attack.kind,
                                   roundSeconds + 30, options.floodMbit);
            if (!attacker.running()) {
                std::printf("attack: cannot start %s\n", options.attack.c_str());
                ++failures;
                break;
            }
            std::this_thread::sleep_for(kAttackRampUp);
            attack.attacked.push_back(loadFor(roundSeconds, kQueries, nullptr));
            failures += attack.calm.back().ok && attack.attacked.back().ok ? 0 : 1;
        }
    }
    app.stop();
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    std::printf("\nunder attack from a third process (floods at %s), every query in turn, "
                "%d connections; %d rounds of %.1f s unattacked, then %.1f s attacked; ratios "
                "are medians of the rounds' attacked/unattacked (server cpu: the server's CPU "
                "time per search answered, the attack's cost included):\n",
                options.floodMbit > 0 ? (fixedPoint(options.floodMbit, 0) + " Mbit/s").c_str()
                                      : "the loopback's full speed",
                options.connections, kAttackRounds, roundSeconds, roundSeconds);
    std::printf("  %-36s %12s %12s %10s %9s %9s %14s %19s %8s\n", "attack", "unattacked/s",
                "attacked/s", "throughput", "p50", "p99", "server cpu", "p50 ms calm/attacked",
                "failed");
    for (const Attacked& attack : attacks) {
        std::vector<double> kept, p50, p99, cpu, calmP50, hitP50;
        double calmRequests = 0, calmSeconds = 0, attackedRequests = 0, attackedSeconds = 0;
        long long failed = 0;
        for (std::size_t r = 0; r < attack.attacked.size(); ++r) {
            const LoadFigures& calm = attack.calm[r];
            const LoadFigures& hit = attack.attacked[r];
            kept.push_back(hit.throughput() / std::max(calm.throughput(), 1.0));
            p50.push_back(hit.p50 / std::max(calm.p50, 0.001));
            p99.push_back(hit.p99 / std::max(calm.p99, 0.001));
            cpu.push_back(hit.cpuPerSearchMs() / std::max(calm.cpuPerSearchMs(), 0.001));
            calmP50.push_back(calm.p50);
            hitP50.push_back(hit.p50);
            calmRequests += static_cast<double>(calm.requests);
            calmSeconds += calm.seconds;
            attackedRequests += static_cast<double>(hit.requests);
            attackedSeconds += hit.seconds;
            failed += hit.errors;
        }
        if (kept.empty()) {
            continue;
        }
        const double keptMedian = median(kept);
        std::printf("  %-36s %12.0f %12.0f %9.0f%% %8.2fx %8.2fx %7.2fx/search %8.2f/%-8.2f "
                    "%8lld  %s\n",
                    attack.label, calmRequests / std::max(calmSeconds, 0.001),
                    attackedRequests / std::max(attackedSeconds, 0.001), 100 * keptMedian,
                    median(p50), median(p99), median(cpu), median(calmP50), median(hitP50), failed,
                    keptMedian >= 0.8 ? "(kept 80 % or more)" : "(BELOW 80 %)");
    }
    return failures;
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--rows") {
            options.rows = std::atoll(value);
        } else if (name == "--seconds") {
            options.seconds = std::atof(value);
        } else if (name == "--connections") {
            options.connections = std::atoi(value);
        } else if (name == "--repeat") {
            options.repeat = std::max(1, std::atoi(value));
        } else if (name == "--db") {
            options.db = value;
        } else if (name == "--load") {
            options.load = value;
        } else if (name == "--attack") {
            options.attack = value;
        } else if (name == "--flood-mbit") {
            options.floodMbit = std::atof(value);
        } else if (name == "--attacks") {
            options.attacks.clear();
            std::string list = value;
            for (std::size_t from = 0; from <= list.size();) {
                const std::size_t comma = std::min(list.find(',', from), list.size());
                if (comma > from) {
                    options.attacks.push_back(list.substr(from, comma - from));
                }
                from = comma + 1;
            }
        } else if (name == "--compare") {
            options.compare = std::atoi(value) != 0;
        } else if (name == "--versus") {
            options.versus = value;
        } else if (name == "--search-threads") {
            options.searchThreads = static_cast<unsigned>(std::max(1, std::atoi(value)));
        } else if (name == "--search-threads-per-address") {
            options.searchThreadsPerAddress = static_cast<unsigned>(std::max(1, std::atoi(value)));
        } else if (name == "--row-cache") {
            options.rowCacheMegabytes = std::max(0, std::atoi(value));
        } else if (name == "--posting-cache") {
            options.postingCacheMegabytes = std::max(0, std::atoi(value));
        } else if (name == "--load-addresses") {
            options.loadAddresses = std::max(1, std::atoi(value));
        } else if (name == "--site-pages") {
            options.sitePages = std::atoi(value) != 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    if (options.load.empty()) {
        options.load = (here / "zorvane-server-load").string();
    }
    if (options.attack.empty()) {
        options.attack = (here / "zorvane-server-attack").string();
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parse(argc, argv);
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof text, load) != nullptr) {
            std::printf("machine: %u cores, load average %s", std::thread::hardware_concurrency(),
                        text);
        }
        std::fclose(load);
    }
    std::filesystem::path temporary;
    std::string db = options.db;
    if (db.empty()) {
        temporary = std::filesystem::temp_directory_path() /
                    ("zorvane-server-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(temporary);
        db = (temporary / "bench.db").string();
    }
    const bool postgres = isPostgresAddress(db);
    int failures = 0;
    {
        ConnectionPool pool(db);
        auto connection = pool.acquire();
        const long long present = Catalogue(*connection).size();
        if (present != options.rows) {
            if (present != 0) {
                std::fprintf(stderr, "%s holds %lld resources, not %lld\n", db.c_str(), present,
                             options.rows);
                return 2;
            }
            fill(*connection, options.rows);
        } else {
            std::printf("catalogue: reusing %s with %lld resources\n", db.c_str(), present);
            const auto start = Clock::now();
            const auto keyed =
                Catalogue(*connection).completeKeys([](std::int64_t done, std::int64_t total) {
                    if (done % 100000 == 0 || done == total) {
                        std::printf("  keyed %lld of %lld\n", static_cast<long long>(done),
                                    static_cast<long long>(total));
                    }
                });
            if (keyed > 0) {
                std::printf("catalogue of an earlier version: %lld resources keyed in %.1f s\n",
                            static_cast<long long>(keyed), since(start) / 1000);
            }
        }
        if (postgres) {
            auto size = connection->prepare("SELECT pg_database_size(current_database())");
            size.step();
            std::printf("database (PostgreSQL): %.1f MB\n",
                        static_cast<double>(size.columnInt(0)) / (1024.0 * 1024.0));
        } else {
            std::printf("database: %.1f MB\n",
                        static_cast<double>(std::filesystem::file_size(db)) / (1024.0 * 1024.0));
            if (options.compare) {
                const auto start = Clock::now();
                buildLegacyIndex(*connection);
                std::printf("index of the old search ready in %.1f s\n", since(start) / 1000);
            }
        }
        if (options.compare) {
            compareQueries(*connection, options.repeat, !postgres);
        }
    }
    if (options.compare) {
        compareUnderLoad(db, options, !postgres);
    }
    if (!options.versus.empty()) {
        {
            ConnectionPool pool(options.versus);
            auto connection = pool.acquire();
            const long long present = Catalogue(*connection).size();
            if (present == 0) {
                fill(*connection, options.rows);
            } else if (present != options.rows) {
                std::fprintf(stderr, "%s holds %lld resources, not %lld\n", options.versus.c_str(),
                             present, options.rows);
                return 2;
            }
        }
        failures += compareEngines(options, db, options.versus);
    }
    if (options.sitePages) {
        failures += compareSitePages(db);
    }
    if (!options.attacks.empty() || options.compare) {
        failures += runLoad(options, db);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of this process (catalogue build and server): %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (!temporary.empty()) {
        std::filesystem::remove_all(temporary);
    }
    return failures == 0 ? 0 : 1;
}
