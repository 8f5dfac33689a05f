#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What Debian's hardening flags cost: the HTML parser and the server's search, built without
# and with them, measured in one run. The two builds take turns, round by round, so that
# whatever else the machine does weighs on both alike; each figure is the median of the
# rounds, and each ratio is hardened / plain (above 1 is faster for throughput).
#
#   cmake -S . -B build/bench-plain -DZORVANE_HARDEN=OFF -DZORVANE_GUI=OFF
#   cmake -S . -B build                                    # hardened (the default)
#   cmake --build DIR --target bench_html_parser zorvane-server-bench \
#                      zorvane-server-load zorvane-server-attack        # in both
#   bench/compare-hardening.sh build/bench-plain build [ROUNDS] [ROWS] [SECONDS]
#
# The server bench of both builds uses one catalogue of ROWS resources (default 1,000,000;
# made by the first run, in a temporary folder) and the plain build's load and attack
# programs, so that only the server differs. Gumbo, a system library, is timed beside our
# parser in both runs: its ratio shows how much the machine itself drifted.
set -eu
plain=$1
hardened=$2
rounds=${3:-3}
rows=${4:-1000000}
seconds=${5:-4}

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-hardening-XXXXXX")
trap 'rm -rf "$work"' EXIT

for dir in "$plain" "$hardened"; do
    for program in bench/html/bench_html_parser bench/server/zorvane-server-bench; do
        [ -x "$dir/$program" ] || { echo "no $dir/$program: build it first" >&2; exit 2; }
    done
done

echo "machine: $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "plain:    $plain"
echo "hardened: $hardened ($(grep -m 1 -o 'FORTIFY_SOURCE=[0-9]' "$hardened/build.ninja" 2>/dev/null || echo '?'))"
echo "rounds: $rounds; server catalogue $rows resources, $seconds s per load"
echo

# html ROUND BUILD_NAME DIR: the parser's figures as "BUILD KEY VALUE" lines.
html() {
    "$3/bench/html/bench_html_parser" --reps 5 | awk -v build="$2" '
        / MB  / || / KB  / {
            # page kind (two words), size (two words), ours MB/s, gumbo MB/s
            key = $1 "_" $2 "_" $3 $4
            print build, "parser_" key, $5
            print build, "gumbo_" key, $6
        }' >>"$work/figures"
}

# server ROUND BUILD_NAME DIR: the search figures as "BUILD KEY VALUE" lines.
server() {
    "$3/bench/server/zorvane-server-bench" --rows "$rows" --seconds "$seconds" \
        --connections 4 --repeat 3 --db "$work/catalogue.db" \
        --load "$plain/bench/server/zorvane-server-load" \
        --attack "$plain/bench/server/zorvane-server-attack" >"$work/server-$2-$1.log" 2>&1 ||
        echo "  (the server bench of $3 reported a failed load or attack run; its figures" \
             "of the plain load are counted)"
    awk -v build="$2" '
        /^every query once/ { for (i = 1; i <= NF; i++) if ($i == "new") { v = $(i + 1); print build, "queries_once_ms", v } }
        /^  new search:/ { print build, "inprocess_searches_per_s", $3 }
        /^load \(every query in turn, new search\).* errors=0 / { ok = 1 }
        /^  throughput/ && ok && !seen++ { print build, "http_requests_per_s", $2 }
    ' "$work/server-$2-$1.log" >>"$work/figures"
}

: >"$work/figures"
if [ ! -f "$work/catalogue.db" ]; then
    echo "making the catalogue (a plain run whose figures are not counted)..."
    "$plain/bench/server/zorvane-server-bench" --rows "$rows" --seconds 1 --connections 1 \
        --repeat 1 --db "$work/catalogue.db" --load "$plain/bench/server/zorvane-server-load" \
        --attack "$plain/bench/server/zorvane-server-attack" >"$work/catalogue.log" 2>&1 ||
        { tail -n 20 "$work/catalogue.log" >&2; exit 1; }
    grep '^catalogue:' "$work/catalogue.log"
fi
round=1
while [ "$round" -le "$rounds" ]; do
    # Turn about: the plain build first in odd rounds, the hardened one in even rounds.
    if [ $((round % 2)) -eq 1 ]; then order="plain hardened"; else order="hardened plain"; fi
    for build in $order; do
        if [ "$build" = plain ]; then dir=$plain; else dir=$hardened; fi
        echo "round $round: $build"
        html "$round" "$build" "$dir"
        server "$round" "$build" "$dir"
    done
    round=$((round + 1))
done

echo
printf '%-34s %14s %14s %9s\n' "figure (median of $rounds rounds)" plain hardened hard/plain
sort -k 2,2 -k 1,1 -s "$work/figures" | awk '
    function median(list, n,    a, i, j, t) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { values[$2, $1] = values[$2, $1] " " $3; keys[$2] = 1 }
    END {
        for (key in keys) {
            p = median(values[key, "plain"]); h = median(values[key, "hardened"])
            printf "%-34s %14.2f %14.2f %8.3fx\n", key, p, h, (p > 0 ? h / p : 0)
        }
    }' | sort
echo "(queries_once_ms is a time: below 1 is faster; the others are throughputs: above 1 is faster)"
