#!/usr/bin/env bash
# Sets up and builds Zorvane, starts zorvane-server in the background (creating its
# database and filling it with the demo catalogue on the first start), runs the desktop
# client, and stops the server when the client exits. Usage: ./run.sh
set -euo pipefail
cd "$(dirname "$0")"

SERVICE_PORT=18720
SITE_PORT=18721
SERVER=build/server/zorvane-server
CLIENT=build/src/app/zorvane
DB="${XDG_DATA_HOME:-$HOME/.local/share}/zorvane/zorvane.db"
LOG=build/zorvane-server.log

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty); the client needs one." >&2
    echo "run: the server alone runs without one: $SERVER --help" >&2
    exit 1
fi
for program in "$SERVER" "$CLIENT"; do
    if [ ! -x "$program" ]; then
        echo "run: $program is missing; the build did not make it." >&2
        exit 1
    fi
done

if [ ! -f "$DB" ]; then
    echo "run: first start: creating $DB with the demo catalogue"
    "$SERVER" --db "$DB" import data/demo-catalogue.ed2k
fi

SERVER_PID=""
stop_server() {
    if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
        kill -TERM "$SERVER_PID"
        wait "$SERVER_PID" || true
    fi
    SERVER_PID=""
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$SERVER" --db "$DB" --service-port "$SERVICE_PORT" --site-port "$SITE_PORT" 2>"$LOG" &
SERVER_PID=$!

# Wait until both ports answer (at most ten seconds).
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 100); do
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
        SERVER_PID=""
        echo "run: zorvane-server did not start:" >&2
        cat "$LOG" >&2
        exit 1
    fi
    if answers "$SERVICE_PORT" && answers "$SITE_PORT"; then
        break
    fi
    sleep 0.1
done
if ! answers "$SERVICE_PORT" || ! answers "$SITE_PORT"; then
    echo "run: zorvane-server does not answer on ports $SERVICE_PORT and $SITE_PORT; see $LOG" >&2
    exit 1
fi

cat <<INFO
run: zorvane-server is running (log: $LOG, database: $DB).
run: to create an account, open http://127.0.0.1:$SERVICE_PORT/register
run: or run: $SERVER --db "$DB" adduser NAME   (the password is read from standard input)
INFO

ZORVANE_SERVICE_URL="http://127.0.0.1:$SERVICE_PORT" \
ZORVANE_SITE_URL="http://127.0.0.1:$SITE_PORT" \
    "$CLIENT" || echo "run: the client ended with status $?" >&2
