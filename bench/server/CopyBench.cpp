// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-copy-bench: bulk writes to PostgreSQL, COPY FROM STDIN (PgCopyIn) against one
// INSERT ... SELECT FROM unnest(arrays) per batch (the catalogue's batch insert), on the
// same database in the same run, with the rows of generated resources (the columns of
// the catalogue's table). Two tables: a plain one without any index, and a keyed one
// (a serial key and a unique hash and size) where the insert skips present links and
// COPY goes either straight in or through a staging table whose rows are then inserted
// with the same skipping. Each way is timed `repeat` times, in turn with the others; the
// median is reported in rows per second and as a ratio against the unnest insert.
//
// Options: --db URI (a PostgreSQL database) or --server-file FILE (a file holding the
//          address prefix of a server, as the test cluster writes it; its "postgres"
//          database is used) --rows N (200000) --batch B (5000, as the import)
//          --repeat R (3). The tables are made for the run and dropped after it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "server/demo/DemoCatalogue.h"
#include "server/domain/SearchKey.h"
#include "server/domain/Utf8.h"
#include "server/storage/PgConnection.h"
#include "server/storage/PgCopy.h"
#include "server/storage/Transaction.h"

using namespace zorvane::server;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    std::string db;
    long long rows = 200'000;
    long long batch = 5'000;
    int repeat = 3;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: zorvane-copy-bench (--db URI | --server-file FILE) [--rows N] "
                         "[--batch B] [--repeat R]\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            usage();
        }
        const std::string value = argv[++i];
        if (name == "--db") {
            options.db = value;
        } else if (name == "--server-file") {
            std::ifstream in(value);
            std::string prefix;
            if (!std::getline(in, prefix) || prefix.empty()) {
                std::fprintf(stderr, "no server address in %s\n", value.c_str());
                std::exit(2);
            }
            options.db = prefix + "postgres";
        } else if (name == "--rows") {
            options.rows = std::atoll(value.c_str());
        } else if (name == "--batch") {
            options.batch = std::atoll(value.c_str());
        } else if (name == "--repeat") {
            options.repeat = std::atoi(value.c_str());
        } else {
            usage();
        }
    }
    if (options.db.empty() || options.rows <= 0 || options.batch <= 0 || options.repeat <= 0) {
        usage();
    }
    return options;
}

/// The column values of one resource as the catalogue stores them.
struct Row
{
    std::string name, size, hash, words, key, length, starts;
};

std::vector<Row> makeRows(long long count)
{
    DemoCatalogue demo(7);
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const Ed2kLink link = demo.next();
        Row row;
        std::string starts;
        for (const std::string& word : searchKeyWords(link.name)) {
            row.words += (row.words.empty() ? "" : " ") + word;
            row.key += word;
            starts += " " + word.substr(0, 12);
        }
        row.name = link.name;
        row.size = std::to_string(link.size);
        row.hash = link.hash;
        row.length = std::to_string(utf8::length(link.name));
        row.starts = starts;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string textArray(const std::vector<Row>& rows, std::size_t begin, std::size_t end,
                      std::string Row::*column)
{
    std::string literal = "{";
    for (std::size_t i = begin; i < end; ++i) {
        literal += i > begin ? ",\"" : "\"";
        for (const char c : rows[i].*column) {
            if (c == '"' || c == '\\') {
                literal += '\\';
            }
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

constexpr const char* kColumns =
    "name, size, hash, added_at, search_words, search_key, name_length, word_starts";

using Writer = std::function<void(std::size_t begin, std::size_t end)>;

Writer unnestInsert(PgConnection& connection, const std::vector<Row>& rows,
                    const std::string& table)
{
    return [&connection, &rows, table](std::size_t begin, std::size_t end) {
        auto statement = connection.prepare(
            "INSERT INTO " + table + "(" + kColumns +
            ") SELECT n, s, h, 1700000000, w, k, l, ws FROM unnest(CAST(?1 AS TEXT[]), "
            "CAST(?2 AS BIGINT[]), CAST(?3 AS TEXT[]), CAST(?4 AS TEXT[]), CAST(?5 AS TEXT[]), "
            "CAST(?6 AS INTEGER[]), CAST(?7 AS TEXT[])) AS b(n, s, h, w, k, l, ws) "
            "ON CONFLICT DO NOTHING");
        statement.bindAll(
            textArray(rows, begin, end, &Row::name), textArray(rows, begin, end, &Row::size),
            textArray(rows, begin, end, &Row::hash), textArray(rows, begin, end, &Row::words),
            textArray(rows, begin, end, &Row::key), textArray(rows, begin, end, &Row::length),
            textArray(rows, begin, end, &Row::starts));
        statement.run();
    };
}

void copyRows(PgConnection& connection, const std::vector<Row>& rows, const std::string& table,
              std::size_t begin, std::size_t end)
{
    PgCopyIn copy(connection, "COPY " + table + "(" + kColumns + ") FROM STDIN");
    for (std::size_t i = begin; i < end; ++i) {
        const Row& row = rows[i];
        copy.row({row.name, row.size, row.hash, "1700000000", row.words, row.key, row.length,
                  row.starts});
    }
    copy.finish();
}

Writer copyInto(PgConnection& connection, const std::vector<Row>& rows, const std::string& table)
{
    return [&connection, &rows, table](std::size_t begin, std::size_t end) {
        copyRows(connection, rows, table, begin, end);
    };
}

/// COPY into a staging table emptied at each commit, then one insert that skips the
/// links present.
Writer copyThroughStage(PgConnection& connection, const std::vector<Row>& rows,
                        const std::string& table, const std::string& stage)
{
    return [&connection, &rows, table, stage](std::size_t begin, std::size_t end) {
        copyRows(connection, rows, stage, begin, end);
        connection.exec(std::string("INSERT INTO ") + table + "(" + kColumns + ") SELECT " +
                        kColumns + " FROM " + stage + " ON CONFLICT DO NOTHING");
    };
}

struct Way
{
    const char* label;
    std::string table;
    Writer write;
    const char* baseline; ///< the way this one is compared with; null for a baseline
    std::vector<double> seconds;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parse(argc, argv);
    PgConnection connection(options.db);
    const std::vector<Row> rows = makeRows(options.rows);
    const std::string suffix = std::to_string(getpid());
    const std::string plain = "copy_bench_plain_" + suffix;
    const std::string keyed = "copy_bench_keyed_" + suffix;
    const std::string stage = "copy_bench_stage_" + suffix;
    const std::string columns = "name TEXT NOT NULL, size BIGINT NOT NULL, hash TEXT NOT NULL, "
                                "added_at BIGINT NOT NULL, search_words TEXT, search_key TEXT, "
                                "name_length INTEGER, word_starts TEXT";
    connection.exec("CREATE TABLE " + plain + "(" + columns + ")");
    connection.exec("CREATE TABLE " + keyed + "(id BIGSERIAL PRIMARY KEY, " + columns +
                    ", UNIQUE(hash, size))");
    connection.exec("CREATE TEMP TABLE " + stage + "(" + columns + ") ON COMMIT DELETE ROWS");

    std::vector<Way> ways;
    ways.push_back(
        {"plain table, unnest insert", plain, unnestInsert(connection, rows, plain), nullptr, {}});
    ways.push_back({"plain table, COPY",
                    plain,
                    copyInto(connection, rows, plain),
                    "plain table, unnest insert",
                    {}});
    ways.push_back({"keyed table, unnest insert (skips present)",
                    keyed,
                    unnestInsert(connection, rows, keyed),
                    nullptr,
                    {}});
    ways.push_back({"keyed table, COPY",
                    keyed,
                    copyInto(connection, rows, keyed),
                    "keyed table, unnest insert (skips present)",
                    {}});
    ways.push_back({"keyed table, COPY to staging + insert (skips present)",
                    keyed,
                    copyThroughStage(connection, rows, keyed, stage),
                    "keyed table, unnest insert (skips present)",
                    {}});

    std::printf("%lld rows in transactions of %lld, %d runs each\n", options.rows, options.batch,
                options.repeat);
    for (int run = 0; run < options.repeat; ++run) {
        for (Way& way : ways) {
            connection.exec("TRUNCATE " + way.table + " RESTART IDENTITY");
            const auto start = Clock::now();
            for (std::size_t begin = 0; begin < rows.size();
                 begin += static_cast<std::size_t>(options.batch)) {
                const std::size_t end =
                    std::min(rows.size(), begin + static_cast<std::size_t>(options.batch));
                Transaction transaction(connection);
                way.write(begin, end);
                transaction.commit();
            }
            way.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    int failures = 0;
    for (const Way& way : ways) {
        auto count = connection.prepare("SELECT count(*) FROM " + way.table);
        count.step();
        if (count.columnInt(0) != options.rows) {
            std::fprintf(stderr, "%s: %lld rows written, not %lld\n", way.label,
                         static_cast<long long>(count.columnInt(0)), options.rows);
            ++failures;
        }
    }
    for (const Way& way : ways) {
        const double rate = static_cast<double>(options.rows) / median(way.seconds);
        std::printf("%-56s %10.0f rows/s", way.label, rate);
        if (way.baseline != nullptr) {
            const auto base = std::find_if(ways.begin(), ways.end(), [&](const Way& other) {
                return std::string(other.label) == way.baseline;
            });
            std::printf("  %.2fx the unnest insert", median(base->seconds) / median(way.seconds));
        }
        std::printf("\n");
    }
    connection.exec("DROP TABLE " + plain + ", " + keyed);
    return failures == 0 ? 0 : 1;
}
