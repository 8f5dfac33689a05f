// zorvane-server-bench: builds a generated catalogue, compares the trigram index with a
// plain LIKE scan on the same database in the same run, then measures POST
// /PellowinSearch under concurrent load from a second process (zorvane-server-load):
// first as it is, then while a third process (zorvane-server-attack) attacks the server
// with slow clients, a header flood and a body flood. Each attacked run is reported as
// ratios against the unattacked one of the same run; the server is to keep at least 80 %
// of its throughput under each attack.
//
// Options: --rows N (1000000) --seconds S (10) --connections C (4) --repeat R (5)
//          --db FILE (kept and reused when it already holds N rows; default a temporary
//          file) --load PATH (the load generator; default beside this program)
//          --attack PATH (the attack generator; default beside this program)
//          --flood-mbit M (100: the floods' rate in megabits per second, as one client's
//          line may carry; 0: as fast as the loopback takes them)

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "server/demo/DemoCatalogue.h"
#include "server/domain/Catalogue.h"
#include "server/domain/Numbers.h"
#include "server/domain/Utf8.h"
#include "server/http/ServerApp.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/SqliteTransaction.h"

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
};

/// What one run of the load generator measured.
struct LoadFigures
{
    bool ok = false;
    long long requests = 0;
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

// Words of three or more characters go through the index; the short ones are answered
// by the bounded scan and listed apart.
const std::vector<std::string> kIndexQueries = {
    "river",  "Harbor.Winter", "1080p.BluRay", "Lantern", "FLAC",           "setup.iso",
    "星河的", "第01集",        "国语中字",     "王明著",  "nothing-matches"};
const std::vector<std::string> kShortQueries = {"星河", "风雪", "中", "mp"};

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

/// The same question without the index: every name read and matched with LIKE, the
/// best (shortest) 200 kept.
std::size_t likeScan(SqliteConnection& connection, const std::string& word)
{
    auto statement = connection.prepare(
        "SELECT id, name, size, hash FROM resource WHERE name LIKE ?1 ESCAPE '\\' "
        "ORDER BY length(name), id LIMIT 200");
    statement.bind(1, containsPattern(word));
    std::size_t rows = 0;
    while (statement.step()) {
        ++rows;
    }
    return rows;
}

void fill(SqliteConnection& connection, long long rows)
{
    const auto start = Clock::now();
    Catalogue catalogue(connection);
    DemoCatalogue demo(1);
    constexpr long long kBatch = 50'000;
    for (long long done = 0; done < rows;) {
        SqliteTransaction transaction(connection);
        for (long long i = 0; i < kBatch && done < rows; ++i, ++done) {
            catalogue.add(demo.next());
        }
        transaction.commit();
    }
    connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const double ms = since(start);
    std::printf("catalogue: %lld resources written in %.1f s (%.0f per second)\n", rows, ms / 1000,
                static_cast<double>(rows) / (ms / 1000));
}

void compareIndexAndScan(SqliteConnection& connection, int repeat)
{
    const Catalogue catalogue(connection);
    std::printf("\n%-16s %7s %9s %9s %9s %9s %10s\n", "query", "results", "index ms", "(cpu)",
                "scan ms", "(cpu)", "scan/index");
    const auto run = [&](const std::vector<std::string>& queries, const char* label) {
        double indexTotal = 0;
        double scanTotal = 0;
        double indexCpuTotal = 0;
        double scanCpuTotal = 0;
        for (const auto& word : queries) {
            std::vector<double> indexTimes, indexCpu, scanTimes, scanCpu;
            std::size_t results = 0;
            for (int r = 0; r < repeat; ++r) {
                auto start = Clock::now();
                double cpu = threadCpuMs();
                results = catalogue.search(word, 200).size();
                indexCpu.push_back(threadCpuMs() - cpu);
                indexTimes.push_back(since(start));
                start = Clock::now();
                cpu = threadCpuMs();
                likeScan(connection, word);
                scanCpu.push_back(threadCpuMs() - cpu);
                scanTimes.push_back(since(start));
            }
            const double indexMs = median(indexTimes);
            const double scanMs = median(scanTimes);
            indexTotal += indexMs;
            scanTotal += scanMs;
            indexCpuTotal += median(indexCpu);
            scanCpuTotal += median(scanCpu);
            const int pad = static_cast<int>(word.size() - utf8::length(word)) / 2;
            std::printf("%-*s %7zu %9.2f %9.2f %9.2f %9.2f %9.1fx\n", 16 + pad, word.c_str(),
                        results, indexMs, median(indexCpu), scanMs, median(scanCpu),
                        scanMs / std::max(indexMs, 0.001));
        }
        std::printf("%s, medians of %d runs:\n  index %.1f ms (cpu %.1f ms), LIKE scan %.1f ms "
                    "(cpu %.1f ms): scan/index = %.1fx wall, %.1fx cpu\n\n",
                    label, repeat, indexTotal, indexCpuTotal, scanTotal, scanCpuTotal,
                    scanTotal / std::max(indexTotal, 0.001),
                    scanCpuTotal / std::max(indexCpuTotal, 0.001));
    };
    run(kIndexQueries, "words of 3+ characters (trigram index)");
    run(kShortQueries, "words of 1-2 characters (bounded scan)");
}

int runLoad(const Options& options, const std::string& db)
{
    ServerConfig config;
    config.servicePort = 0;
    config.sitePort = 0;
    config.databasePath = db;
    // All the load comes from one address: its daily result budget must not end the run.
    config.searchLimit = 1'000'000'000;
    ServerApp app(config);
    app.start();

    const auto loadFor = [&](double seconds, const std::vector<std::string>& queries,
                             const char* label) {
        std::string command = "'" + options.load + "' " + std::to_string(app.servicePort()) + " " +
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
                    "requests=%lld errors=%*d seconds=%lf p50_ms=%lf p90_ms=%*f p99_ms=%lf",
                    &figures.requests, &figures.seconds, &figures.p50, &figures.p99);
        figures.ok = status == 0;
        if (label != nullptr) {
            std::printf("load (%s), %d connections from a second process: %s", label,
                        options.connections, output.c_str());
            std::printf("  throughput %.0f requests per second\n", figures.throughput());
        }
        return figures;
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
    const LoadFigures calm = loadWith(kIndexQueries, "words of 3+ characters");
    failures += calm.ok ? 0 : 1;
    std::vector<std::string> mixed = kIndexQueries;
    mixed.insert(mixed.end(), kShortQueries.begin(), kShortQueries.end());
    failures += loadWith(mixed, "all words, short ones included").ok ? 0 : 1;

    // The same load while a third process attacks. Calm and attacked runs take turns in
    // short rounds, so that what else the machine does meanwhile weighs on both alike;
    // each attack starts half a second before its run and ends with it (and each calm run
    // follows the same pause).
    struct Attacked
    {
        const char* kind;
        const char* label;
        std::vector<LoadFigures> calm;     ///< per round, unattacked
        std::vector<LoadFigures> attacked; ///< per round, under the attack
    };
    std::vector<Attacked> attacks = {{"slow", "slow clients (200 from 127.0.0.2)", {}, {}},
                                     {"headers", "header flood (4 connections)", {}, {}},
                                     {"body", "body flood (4 connections)", {}, {}}};
    const double roundSeconds = options.seconds / kAttackRounds;
    for (Attacked& attack : attacks) {
        for (int round = 0; round < kAttackRounds; ++round) {
            std::this_thread::sleep_for(kAttackRampUp); // as before an attacked run
            attack.calm.push_back(loadFor(roundSeconds, kIndexQueries, nullptr));
            AttackProcess attacker(options.attack, app.servicePort(), attack.kind,
                                   roundSeconds + 30, options.floodMbit);
            if (!attacker.running()) {
                std::printf("attack: cannot start %s\n", options.attack.c_str());
                ++failures;
                break;
            }
            std::this_thread::sleep_for(kAttackRampUp);
            attack.attacked.push_back(loadFor(roundSeconds, kIndexQueries, nullptr));
            failures += attack.calm.back().ok && attack.attacked.back().ok ? 0 : 1;
        }
    }
    app.stop();
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    std::printf("\nunder attack from a third process (floods at %s), words of 3+ characters, "
                "%d connections; %d rounds of %.1f s unattacked, then %.1f s attacked; ratios "
                "are medians of the rounds' attacked/unattacked (server cpu: the server's CPU "
                "time per search answered, the attack's cost included):\n",
                options.floodMbit > 0 ? (fixedPoint(options.floodMbit, 0) + " Mbit/s").c_str()
                                      : "the loopback's full speed",
                options.connections, kAttackRounds, roundSeconds, roundSeconds);
    std::printf("  %-36s %12s %12s %10s %9s %9s %14s\n", "attack", "unattacked/s", "attacked/s",
                "throughput", "p50", "p99", "server cpu");
    for (const Attacked& attack : attacks) {
        std::vector<double> kept, p50, p99, cpu;
        double calmRequests = 0, calmSeconds = 0, attackedRequests = 0, attackedSeconds = 0;
        for (std::size_t r = 0; r < attack.attacked.size(); ++r) {
            const LoadFigures& calm = attack.calm[r];
            const LoadFigures& hit = attack.attacked[r];
            kept.push_back(hit.throughput() / std::max(calm.throughput(), 1.0));
            p50.push_back(hit.p50 / std::max(calm.p50, 0.001));
            p99.push_back(hit.p99 / std::max(calm.p99, 0.001));
            cpu.push_back(hit.cpuPerSearchMs() / std::max(calm.cpuPerSearchMs(), 0.001));
            calmRequests += static_cast<double>(calm.requests);
            calmSeconds += calm.seconds;
            attackedRequests += static_cast<double>(hit.requests);
            attackedSeconds += hit.seconds;
        }
        if (kept.empty()) {
            continue;
        }
        const double keptMedian = median(kept);
        std::printf("  %-36s %12.0f %12.0f %9.0f%% %8.2fx %8.2fx %7.2fx/search  %s\n", attack.label,
                    calmRequests / std::max(calmSeconds, 0.001),
                    attackedRequests / std::max(attackedSeconds, 0.001), 100 * keptMedian,
                    median(p50), median(p99), median(cpu),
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
        }
        std::printf("database: %.1f MB\n",
                    static_cast<double>(std::filesystem::file_size(db)) / (1024.0 * 1024.0));
        compareIndexAndScan(*connection, options.repeat);
    }
    failures += runLoad(options, db);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of this process (catalogue build and server): %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (!temporary.empty()) {
        std::filesystem::remove_all(temporary);
    }
    return failures == 0 ? 0 : 1;
}
