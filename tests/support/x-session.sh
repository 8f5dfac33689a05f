#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop of the widget tests: runs a command on the X display of $DISPLAY (a private
# Xvfb, see test.sh) with a light window manager, Openbox, in charge of the screen, so that
# windows are placed, framed, maximized, resized and activated as on a user's desktop.
#
#   x-session.sh COMMAND [ARGUMENT...]
#
# Starts Openbox with Debian's own configuration (never the user's), waits until it has
# taken the screen (the root window names its check window, _NET_SUPPORTING_WM_CHECK, and
# the work area, _NET_WORKAREA, which Openbox sets last as it starts), runs the command,
# stops Openbox and exits with the command's status. A display that already has a window
# manager keeps it: the command then runs as it is. Fails, with Openbox's own words, when
# Openbox has not taken the screen within X_SESSION_WAIT seconds (default 30) or has
# stopped five times before it did.
set -u

say() { echo "x-session: $*" >&2; }

if [ $# -eq 0 ]; then
    say "usage: x-session.sh COMMAND [ARGUMENT...]"
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    say "no X display (DISPLAY is not set); run it under xvfb-run"
    exit 2
fi
for tool in openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "$tool is not installed (scripts/setup.sh installs it)"
        exit 2
    fi
done

limit=$(( ${X_SESSION_WAIT:-30} * 10 ))

# managed: true while the root window names a window manager's check window.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# ready: managed, and the work area set (the end of Openbox's start).
ready() { managed && xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; }

if managed; then
    say "the display already has a window manager; running the command under it"
    exec "$@"
fi

log=$(mktemp "${TMPDIR:-/tmp}/zorvane-openbox-XXXXXX.log")
start_wm() {
    openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$log" 2>&1 &
    wm=$!
    starts=$((starts + 1))
}
starts=0
start_wm

stop_wm() {
    if kill -0 "$wm" 2>/dev/null; then
        kill "$wm" 2>/dev/null
        wait "$wm" 2>/dev/null
    fi
    rm -f "$log"
}
trap 'stop_wm; exit 130' INT
trap 'stop_wm; exit 143' TERM

tries=0
until ready; do
    if ! kill -0 "$wm" 2>/dev/null; then
        wait "$wm" 2>/dev/null
        # An X server resets when its last client leaves (the check above was one) and
        # refuses connections for that moment: a manager that could not connect then
        # gets a few more tries.
        if [ "$starts" -lt 5 ] && [ "$tries" -lt "$limit" ]; then
            sleep 0.2
            start_wm
            continue
        fi
        say "Openbox stopped before it took the screen ($starts tries)"
        cat "$log" >&2
        stop_wm
        exit 1
    fi
    if [ "$tries" -ge "$limit" ]; then
        say "Openbox did not take the screen within ${X_SESSION_WAIT:-30} s"
        cat "$log" >&2
        stop_wm
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

"$@"
status=$?
stop_wm
exit "$status"
