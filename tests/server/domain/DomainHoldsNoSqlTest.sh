#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the server: the domain reaches the database only through the stores of
# server/storage, so its sources run no statement, tell no engine from another, hold no
# SQL text and name no engine's connection; storage includes nothing of the layers above.
# Usage: DomainHoldsNoSqlTest.sh SOURCE_DIR
set -u
cd "$1/server" || exit 1
status=0

check() {
    what=$1
    pattern=$2
    shift 2
    found=$(grep -nE "$pattern" "$@")
    if [ -n "$found" ]; then
        echo "FAIL: $what:"
        echo "$found"
        status=1
    else
        echo "ok: no $what"
    fi
}

domain=$(ls domain/*.h domain/*.cpp)
# shellcheck disable=SC2086
check "statements run by the domain" '(\.|->)(prepare|prepareKept|cached|exec)\(' $domain
# shellcheck disable=SC2086
check "engine switch in the domain" '\bDialect\b|\bdialect\(' $domain
# shellcheck disable=SC2086
check "engine connection or downcast in the domain" \
    '\b(PgConnection|SqliteConnection|PgCopyIn|PgStatement|SqliteStatement)\b|dynamic_cast' $domain
# shellcheck disable=SC2086
check "SQL text in the domain" \
    '"[^"]*\b(SELECT|INSERT INTO|UPDATE|DELETE FROM|CREATE|DROP|ALTER|MATCH|PRAGMA|BEGIN|COMMIT|ROLLBACK)\b' \
    $domain
check "storage including the layers above it" \
    '#include "server/(domain|http|pages|admin|demo)/' storage/*.h storage/*.cpp

exit $status
