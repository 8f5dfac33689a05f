# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers of the packaging tests (sourced by the test scripts; POSIX sh).

failures=0

# fail MESSAGE...: reports a failed check and carries on.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check_quiet DESCRIPTION COMMAND...: runs COMMAND; a non-zero status or any output is a failure
# (the tools below report problems as warnings with status 0).
check_quiet() {
    what=$1
    shift
    out=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$what: status $status: $out"
    elif [ -n "$out" ]; then
        fail "$what: $out"
    else
        echo "ok: $what"
    fi
}

# same_lines DESCRIPTION EXPECTED_FILE ACTUAL_FILE: the two sorted lists must match.
same_lines() {
    if ! diff_out=$(sort "$2" | diff -u - "$3"); then
        fail "$1 (- expected, + actual):
$diff_out"
    else
        echo "ok: $1"
    fi
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
    od -A n -t u1 -j 16 -N 8 "$1" |
        awk '{ printf "%dx%d\n", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
