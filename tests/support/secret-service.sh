#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop secret store for one test: runs a command beside a real Secret Service
# (gnome-keyring-daemon) on the D-Bus session bus, with a login keyring made and unlocked
# for the run in a temporary folder that is removed afterwards.
#
#   dbus-run-session -- secret-service.sh COMMAND [ARGUMENT...]
#
# Meant for a session bus of the test's own (dbus-run-session): the keyring daemon takes
# the name org.freedesktop.secrets there. The daemon keeps its keyring in a folder of its
# own; the command gets HOME, XDG_RUNTIME_DIR and the XDG folders below another one,
# named in ZORVANE_CLIENT_FOLDER so that the test can search them: nothing of the user's
# is read or written. Fails at once when there is no session bus or the bus
# already has a secret service (not a bus of its own), and when the daemon has not taken
# its name within SECRET_SERVICE_WAIT seconds (default 30). Exits with the command's status.
set -u

say() { echo "secret-service: $*" >&2; }

if [ $# -eq 0 ]; then
    say "usage: dbus-run-session -- secret-service.sh COMMAND [ARGUMENT...]"
    exit 2
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    say "no D-Bus session bus; run it under dbus-run-session"
    exit 2
fi
for tool in gnome-keyring-daemon dbus-send; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "$tool is not installed (scripts/setup.sh installs it)"
        exit 2
    fi
done

# owned: true while the secret service's name has an owner on the bus (asking does not
# start one).
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}

if owned; then
    say "the session bus already has a secret service; run it under dbus-run-session"
    exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-secrets-XXXXXX")
mkdir -p "$root/keyring/home" "$root/keyring/data" "$root/keyring/runtime" \
    "$root/client/home" "$root/client/config" "$root/client/data" "$root/client/state" \
    "$root/client/cache" "$root/client/runtime"
chmod 700 "$root/keyring/runtime" "$root/client/runtime"

# The keyring's password only unlocks this throwaway keyring.
printf '%s' zorvane-test-keyring |
    env HOME="$root/keyring/home" XDG_DATA_HOME="$root/keyring/data" \
        XDG_RUNTIME_DIR="$root/keyring/runtime" \
        gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$root/keyring/daemon.log" 2>&1 &
daemon=$!

stop_daemon() {
    if kill -0 "$daemon" 2>/dev/null; then
        kill "$daemon" 2>/dev/null
        wait "$daemon" 2>/dev/null
    fi
    rm -rf "$root"
}
trap 'stop_daemon; exit 130' INT
trap 'stop_daemon; exit 143' TERM

limit=$(( ${SECRET_SERVICE_WAIT:-30} * 10 ))
tries=0
until owned; do
    if ! kill -0 "$daemon" 2>/dev/null || [ "$tries" -ge "$limit" ]; then
        if kill -0 "$daemon" 2>/dev/null; then
            say "gnome-keyring-daemon did not take org.freedesktop.secrets within ${SECRET_SERVICE_WAIT:-30} s"
        else
            say "gnome-keyring-daemon stopped before it took org.freedesktop.secrets"
        fi
        cat "$root/keyring/daemon.log" >&2
        stop_daemon
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

env ZORVANE_CLIENT_FOLDER="$root/client" HOME="$root/client/home" XDG_CONFIG_HOME="$root/client/config" \
    XDG_DATA_HOME="$root/client/data" XDG_STATE_HOME="$root/client/state" \
    XDG_CACHE_HOME="$root/client/cache" XDG_RUNTIME_DIR="$root/client/runtime" "$@"
status=$?
stop_daemon
exit "$status"
