#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Zorvane from a built tree; ./run.sh sets up and builds, then calls this script.
#
#   1. Creates the database with the demo catalogue on the first start.
#   2. When the database holds no account and standard input is a terminal, asks for a
#      first account (name, password twice without echo) and creates it with
#      `zorvane-server adduser`; the server's rules decide, refusals are asked again.
#   3. Checks the two ports: a Zorvane server already answering there is used as it is
#      (and left running at the end); a port held by anything else stops the run.
#      Otherwise starts zorvane-server, logging to a file of this run's own.
#   4. With a display, runs the desktop client and stops the server after it. Without
#      one, keeps the server in the foreground until Ctrl-C (exit status 0).
#
# Environment:
#   ZORVANE_SERVICE_URL, ZORVANE_SITE_URL   http://127.0.0.1:PORT or http://localhost:PORT
#                                           (defaults: ports 18720 and 18721); the same
#                                           addresses are handed to the client
#   XDG_DATA_HOME                           the database is $XDG_DATA_HOME/zorvane/zorvane.db
#   ZORVANE_SERVER, ZORVANE_CLIENT, ZORVANE_CLI
#                                           the programs (default: those in build/)
#   ZORVANE_LOG_DIR                         folder of the server logs (default build/logs)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

readonly DEFAULT_SERVICE_URL="http://127.0.0.1:18720"
readonly DEFAULT_SITE_URL="http://127.0.0.1:18721"
readonly DEMO_CATALOGUE="$ROOT/data/demo-catalogue.ed2k"

SERVER=${ZORVANE_SERVER:-$ROOT/build/server/zorvane-server}
CLIENT=${ZORVANE_CLIENT:-$ROOT/build/src/gui/app/zorvane}
CLI=${ZORVANE_CLI:-$ROOT/build/tools/cli/zorvane-cli}
LOG_DIR=${ZORVANE_LOG_DIR:-$ROOT/build/logs}
if [[ ${XDG_DATA_HOME:-} == /* ]]; then
    DB="$XDG_DATA_HOME/zorvane/zorvane.db"
else
    DB="${HOME:-.}/.local/share/zorvane/zorvane.db"
fi

say() { printf 'run: %s\n' "$*"; }
fail() {
    printf 'run: %s\n' "$@" >&2
    exit 1
}

# --- Addresses --------------------------------------------------------------------------

# The port of a loopback http address without a path (http://127.0.0.1:PORT,
# http://localhost:PORT); nothing when the address is not of that form.
loopback_port() {
    local port
    if [[ $1 =~ ^http://(127\.0\.0\.1|localhost)(:([0-9]{1,5}))?$ ]]; then
        port=$((10#${BASH_REMATCH[3]:-80}))
        if ((port >= 1 && port <= 65535)); then
            echo "$port"
        fi
    fi
}

# Sets URL_<variable> and PORT_<variable> from the environment variable, or from the
# default when it is unset or not a loopback address.
choose_address() {
    local variable=$1 fallback=$2 value port
    value=${!variable:-}
    port=""
    if [ -n "$value" ]; then
        port=$(loopback_port "$value")
        if [ -z "$port" ]; then
            say "ignoring $variable=$value: not a loopback address like http://127.0.0.1:PORT;" \
                "using $fallback" >&2
        fi
    fi
    if [ -z "$port" ]; then
        value=$fallback
        port=$(loopback_port "$value")
    fi
    printf -v "URL_$variable" '%s' "$value"
    printf -v "PORT_$variable" '%s' "$port"
}

choose_address ZORVANE_SERVICE_URL "$DEFAULT_SERVICE_URL"
choose_address ZORVANE_SITE_URL "$DEFAULT_SITE_URL"
SERVICE_URL=$URL_ZORVANE_SERVICE_URL
SITE_URL=$URL_ZORVANE_SITE_URL
SERVICE_PORT=$PORT_ZORVANE_SERVICE_URL
SITE_PORT=$PORT_ZORVANE_SITE_URL
if [ "$SERVICE_PORT" = "$SITE_PORT" ]; then
    fail "the service ($SERVICE_URL) and the resource site ($SITE_URL) need two different ports."
fi

HEADLESS=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    HEADLESS=1
fi

programs=("$SERVER")
if [ -n "$HEADLESS" ]; then programs+=("$CLI"); else programs+=("$CLIENT"); fi
for program in "${programs[@]}"; do
    [ -x "$program" ] || fail "$program is missing; build it first (./run.sh builds everything)."
done

# --- Database and first account ---------------------------------------------------------

# Prints the answer of a one-value query, nothing when the database cannot answer it.
query_db() {
    if [ -f "$DB" ]; then
        # A running server may hold a write lock for a moment.
        sqlite3 -readonly -batch -cmd ".timeout 5000" "$DB" "$1" 2>/dev/null || true
    fi
}

has_account() { [ "$(query_db 'SELECT EXISTS (SELECT 1 FROM account);')" = 1 ]; }

account_help() {
    cat <<HELP
run: $1 Create one on the registration page
run:   $SERVICE_URL/register   (while the server runs)
run: or from a shell (the password is read from standard input):
run:   $SERVER --db "$DB" adduser NAME
HELP
}

# A private folder for the throw-away databases of account_refusal (made by
# ask_first_account); removed at the end.
SCRATCH=""

# Prints why zorvane-server refuses to create the account NAME with PASSWORD; nothing
# when it accepts them. The check runs against a throw-away database, so nothing is
# created in the real one.
account_refusal() {
    local name=$1 password=$2 output
    if [[ $name == --* ]]; then
        # adduser would read such a name as an option.
        echo "names that begin with -- can be made on the registration page only."
        return
    fi
    rm -f "$SCRATCH"/check.db*
    if ! output=$(printf '%s\n' "$password" |
        "$SERVER" --db "$SCRATCH/check.db" adduser "$name" 2>&1 >/dev/null); then
        output=${output#zorvane-server: }
        echo "${output:-zorvane-server refused the account.}"
    fi
    rm -f "$SCRATCH"/check.db*
}

# A password that every rule accepts, to check a name alone; random, and only ever
# stored in a throw-away database.
probe_password() { od -An -N12 -tx1 /dev/urandom | tr -d ' \n'; }

# Reads one line from the terminal into the variable $1 (with prompt $2; -s: no echo).
# Fails at the end of input.
ask() {
    local variable=$1 prompt=$2 silent=${3:-} line status=0
    if [ -n "$silent" ]; then
        IFS= read -r -s -p "$prompt" line || status=$?
        echo >&2
    else
        IFS= read -r -p "$prompt" line || status=$?
        if [ "$status" -ne 0 ]; then echo >&2; fi
    fi
    printf -v "$variable" '%s' "$line"
    return "$status"
}

ACCOUNT_NAME=""

# Asks for the first account until zorvane-server accepts it; fails when the user ends
# the input (Ctrl-D) or the account cannot be stored.
ask_first_account() {
    local name password again reason output
    SCRATCH=$(mktemp -d)
    cat <<RULES
run: the database has no account yet; create the first one (Ctrl-D to skip).
run: the registration page's rules: a name of 2 to 32 characters without < > " ' &;
run: a password of 8 to 128 characters without blanks at either end.
RULES
    while true; do
        ask name "Name: " || return 1
        reason=$(account_refusal "$name" "$(probe_password)")
        if [ -n "$reason" ]; then
            say "refused: $reason"
            continue
        fi
        while true; do
            ask password "Password: " silent || return 1
            ask again "Password again: " silent || return 1
            if [ "$password" != "$again" ]; then
                say "refused: the two passwords differ."
                continue
            fi
            reason=$(account_refusal "$name" "$password")
            if [ -z "$reason" ]; then
                break
            fi
            say "refused: $reason"
        done
        if output=$(printf '%s\n' "$password" | "$SERVER" --db "$DB" adduser "$name" 2>&1); then
            ACCOUNT_NAME=$name
            say "account \"$name\" created; log in with it."
            return 0
        fi
        if has_account; then
            say "an account was created meanwhile: ${output#zorvane-server: }"
            return 0
        fi
        say "the account could not be created: ${output#zorvane-server: }" >&2
        return 1
    done
}

prepare_database() {
    if [ "$(query_db 'SELECT EXISTS (SELECT 1 FROM resource);')" != 1 ]; then
        say "first start: creating $DB with the demo catalogue"
        "$SERVER" --db "$DB" import "$DEMO_CATALOGUE" ||
            fail "the demo catalogue could not be imported into $DB."
    fi
    if has_account; then
        return
    fi
    if [ -t 0 ]; then
        ask_first_account || account_help "no account created."
    else
        account_help "the database has no account yet."
    fi
}

# --- Ports ------------------------------------------------------------------------------

# The reply of GET / on a loopback port (at most five seconds); fails when nothing answers.
http_front_page() {
    # shellcheck disable=SC2016 # the inner shell expands $1
    timeout 5 bash -c '
        exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
        printf "GET / HTTP/1.0\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n" "$1" >&3
        cat <&3' port-check "$1" 2>/dev/null
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# free, zorvane or other: what holds the port. Only zorvane-server answers its front
# pages this way: the forum page on the service port, the search form on the site port.
port_state() {
    local port=$1 marker=$2 reply
    if ! port_open "$port"; then
        echo free
    elif reply=$(http_front_page "$port") && LC_ALL=C grep -qF -- "$marker" <<<"$reply"; then
        echo zorvane
    else
        echo other
    fi
}
readonly SERVICE_MARKER="<title>Zorvane 论坛</title>"
readonly SITE_MARKER='<form action="/s.php" method="get">'

# The program listening on the port, when the system tells.
port_holder() {
    ss -Hltnp "sport = :$1" 2>/dev/null | grep -o 'users:(("[^"]*",pid=[0-9]*' |
        sed 's/users:(("\([^"]*\)",pid=\([0-9]*\)/\1 (pid \2)/' | head -n 1 || true
}

# Sets REUSE=1 when a Zorvane server answers on both ports; exits when a port is taken.
check_ports() {
    local service site holder
    service=$(port_state "$SERVICE_PORT" "$SERVICE_MARKER")
    site=$(port_state "$SITE_PORT" "$SITE_MARKER")
    REUSE=""
    if [ "$service" = zorvane ] && [ "$site" = zorvane ]; then
        REUSE=1
        return
    fi
    if [ "$service" = free ] && [ "$site" = free ]; then
        return
    fi
    local port variable state kind
    for kind in service site; do
        if [ $kind = service ]; then
            port=$SERVICE_PORT state=$service variable=ZORVANE_SERVICE_URL
        else
            port=$SITE_PORT state=$site variable=ZORVANE_SITE_URL
        fi
        case $state in
        other)
            holder=$(port_holder "$port")
            say "port $port ($kind) is held by ${holder:-another program} that is not zorvane-server;" \
                "stop it or choose another port with $variable." >&2
            ;;
        zorvane)
            say "port $port ($kind) is held by a zorvane-server whose other port is not" \
                "$([ $kind = service ] && echo "$SITE_PORT" || echo "$SERVICE_PORT");" \
                "stop it or set both addresses to its ports." >&2
            ;;
        esac
    done
    exit 1
}

# --- Server -----------------------------------------------------------------------------

SERVER_PID=""
LOG=""

stop_server() {
    if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
        kill -TERM "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    SERVER_PID=""
}

clean_up() {
    stop_server
    if [ -n "$SCRATCH" ]; then
        rm -rf "$SCRATCH"
    fi
}

report_server_exit() {
    local status=$1
    printf 'run: zorvane-server %s (status %s). The end of its log %s:\n' \
        "$2" "$status" "$LOG" >&2
    tail -n 15 "$LOG" | sed 's/^/    /' >&2
}

start_server() {
    mkdir -p "$LOG_DIR"
    LOG="$LOG_DIR/zorvane-server-$(date +%Y%m%d-%H%M%S)-$$.log"
    # One file per run, and appended to, so that no run ever truncates another's log.
    printf '# zorvane-server started by %s (pid %s) on %s\n' "$0" "$$" "$(date)" >>"$LOG"
    "$SERVER" --db "$DB" --bind 127.0.0.1 --service-port "$SERVICE_PORT" \
        --site-port "$SITE_PORT" --site-root "$SITE_URL" </dev/null >>"$LOG" 2>&1 &
    SERVER_PID=$!

    # Ready when both ports answer as Zorvane and the server says that it listens: the
    # ports alone could belong to a server that another run started meanwhile.
    local status
    for _ in $(seq 300); do
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            status=0
            wait "$SERVER_PID" || status=$?
            SERVER_PID=""
            report_server_exit "$status" "did not start"
            exit 1
        fi
        if grep -q "zorvane-server: services on" "$LOG" &&
            [ "$(port_state "$SERVICE_PORT" "$SERVICE_MARKER")" = zorvane ] &&
            [ "$(port_state "$SITE_PORT" "$SITE_MARKER")" = zorvane ]; then
            return
        fi
        sleep 0.1
    done
    stop_server
    fail "zorvane-server does not answer on ports $SERVICE_PORT and $SITE_PORT; see $LOG"
}

try_commands() {
    local name=NAME
    if [ -n "$ACCOUNT_NAME" ]; then
        name=$(printf '%q' "$ACCOUNT_NAME")
    fi
    if [ "$SERVICE_URL" != "$DEFAULT_SERVICE_URL" ] || [ "$SITE_URL" != "$DEFAULT_SITE_URL" ]; then
        echo "run:   export ZORVANE_SERVICE_URL=$SERVICE_URL ZORVANE_SITE_URL=$SITE_URL"
    fi
    cat <<COMMANDS
run:   $CLI search 远方
run:   $CLI power 花园
run:   $CLI login $name     (asks for the password)
COMMANDS
}

# --- Main -------------------------------------------------------------------------------

# The ports are checked before the questions, to stop early when one is taken, and again
# after them, since the answers may take a while.
trap clean_up EXIT
check_ports
prepare_database
check_ports

if [ -n "$REUSE" ]; then
    say "a Zorvane server already answers on $SERVICE_URL and $SITE_URL; using it" \
        "(it keeps running after this run)."
else
    trap 'exit 130' INT
    trap 'exit 143' TERM
    start_server
    say "zorvane-server is running (pid $SERVER_PID, log: $LOG, database: $DB)."
fi

if [ -n "$HEADLESS" ]; then
    say "no display (DISPLAY and WAYLAND_DISPLAY are empty): no desktop client."
    say "services: $SERVICE_URL (registration page: $SERVICE_URL/register)"
    say "resource site: $SITE_URL"
    say "try from another shell:"
    try_commands
    if [ -n "$REUSE" ]; then
        exit 0
    fi
    say "the server runs in the foreground; Ctrl-C stops it."
    STOP=""
    trap 'STOP=1' INT TERM
    while true; do
        status=0
        wait "$SERVER_PID" || status=$?
        if [ -n "$STOP" ]; then
            stop_server
            say "zorvane-server stopped."
            exit 0
        fi
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            SERVER_PID=""
            report_server_exit "$status" "ended by itself"
            exit 1
        fi
    done
fi

status=0
ZORVANE_SERVICE_URL=$SERVICE_URL ZORVANE_SITE_URL=$SITE_URL "$CLIENT" || status=$?
if [ "$status" -ne 0 ]; then
    say "the client ended with status $status" >&2
fi
if [ -n "$SERVER_PID" ] && ! kill -0 "$SERVER_PID" 2>/dev/null; then
    wait "$SERVER_PID" || status=$?
    SERVER_PID=""
    report_server_exit "$status" "ended while the client ran"
    exit 1
fi
