#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages with cpack into a scratch folder, checks their file
# lists, dependencies and maintainer scripts, unpacks them into a scratch root and runs
# the programs from there: --version and --help of all three, the server on a temporary
# database answering zorvane-cli's searches, and the client's window carrying the class
# its desktop entry names.
# Usage: PackageTest.sh BUILD_DIR SCRATCH_DIR VERSION
set -u
build=$1
scratch=$2
version=$3
. "$(dirname "$0")/PackagingTestLib.sh"

app_id=org.zorvane.Zorvane
packages=$scratch/packages
root=$scratch/root
rm -rf "$scratch"
mkdir -p "$packages" "$root" "$scratch/home"
# Whatever the programs write goes into the scratch folder.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_STATE_HOME="$scratch/home/state"
export XDG_CONFIG_HOME="$scratch/home/config" XDG_CACHE_HOME="$scratch/home/cache"

if ! cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
client_deb=$packages/zorvane_${version}-1_$arch.deb
server_deb=$packages/zorvane-server_${version}-1_$arch.deb
for deb in "$client_deb" "$server_deb"; do
    if [ ! -f "$deb" ]; then
        ls -l "$packages" >&2
        echo "FAIL: cpack did not make $deb" >&2
        exit 1
    fi
done

# ---- File lists -------------------------------------------------------------------------

files_of() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | sort
}
cat >"$scratch/client.expected" <<LIST
usr/bin/zorvane
usr/bin/zorvane-cli
usr/share/applications/$app_id.desktop
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/16x16/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/man/man1/zorvane-cli.1.gz
usr/share/man/man1/zorvane.1.gz
usr/share/metainfo/$app_id.metainfo.xml
LIST
cat >"$scratch/server.expected" <<LIST
usr/bin/zorvane-server
usr/lib/systemd/system/zorvane-server.service
usr/share/man/man1/zorvane-server.1.gz
usr/share/zorvane/demo-catalogue.ed2k
LIST
files_of "$client_deb" >"$scratch/client.actual"
files_of "$server_deb" >"$scratch/server.actual"
same_lines "files of zorvane" "$scratch/client.expected" "$scratch/client.actual"
same_lines "files of zorvane-server" "$scratch/server.expected" "$scratch/server.actual"

# ---- Control fields ---------------------------------------------------------------------

field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$client_deb" Package)" = zorvane ] || fail "client package name"
[ "$(field "$server_deb" Package)" = zorvane-server ] || fail "server package name"
for deb in "$client_deb" "$server_deb"; do
    [ "$(field "$deb" Version)" = "$version-1" ] || fail "$deb: version $(field "$deb" Version)"
    [ -n "$(field "$deb" Maintainer)" ] || fail "$deb: no maintainer"
    [ "$(field "$deb" Description | wc -l)" -ge 3 ] || fail "$deb: no long description"
done

# Depends as dpkg-shlibdeps computed it: one entry per library package, with versions.
depends_names() { field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort; }
depends_names "$client_deb" >"$scratch/client.depends"
depends_names "$server_deb" >"$scratch/server.depends"
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libpcre2-8-0; do
    grep -qx "$package" "$scratch/client.depends" || fail "zorvane does not depend on $package"
done
for package in libc6 libqt6core6 libsqlite3-0 libsodium23; do
    grep -qx "$package" "$scratch/server.depends" || fail "zorvane-server does not depend on $package"
done
# The server is GUI-free.
for package in libqt6gui6 libqt6widgets6; do
    grep -qx "$package" "$scratch/server.depends" && fail "zorvane-server depends on $package"
done
field "$client_deb" Depends | grep -q '(>= ' || fail "zorvane: Depends without versions"
echo "ok: Depends"

# The server's maintainer scripts leave user and folders to systemd (DynamicUser=,
# StateDirectory=).
mkdir -p "$scratch/control"
dpkg-deb --control "$server_deb" "$scratch/control"
for script in postinst prerm postrm; do
    [ -x "$scratch/control/$script" ] || fail "zorvane-server has no $script"
    sh -n "$scratch/control/$script" || fail "zorvane-server's $script is not valid sh"
done
if grep -E -n 'adduser|useradd|groupadd|mkdir|chown|install -d' "$scratch/control"/post* \
        "$scratch/control/prerm"; then
    fail "a maintainer script of zorvane-server creates users or folders"
fi

# ---- The programs from the unpacked packages ---------------------------------------------

dpkg-deb -x "$client_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
bin=$root/usr/bin

# The packaged unit names the packaged paths.
unit=$root/usr/lib/systemd/system/zorvane-server.service
grep -q "^ExecStart=/usr/bin/zorvane-server --db /var/lib/zorvane-server/zorvane.db " "$unit" ||
    fail "the unit does not start /usr/bin/zorvane-server: $(grep ^ExecStart= "$unit")"
grep -q "^ExecStartPre=.* import /usr/share/zorvane/demo-catalogue.ed2k'\$" "$unit" ||
    fail "the unit does not import /usr/share/zorvane/demo-catalogue.ed2k"
# Both answer without a display, the client's too.
for program in zorvane zorvane-cli zorvane-server; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version 2>&1)
    [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --help 2>&1) ||
        fail "$program --help: status $?"
    case $out in
        "Usage: $program "*) ;;
        *) fail "$program --help printed: $out" ;;
    esac
done
echo "ok: --version and --help"

# The server on a temporary database, filled with the packaged demo catalogue by the unit's
# own first-start command (its paths moved into the scratch folders).
state=$scratch/state
mkdir -p "$state"
db=$state/zorvane.db
first_start=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'\$/\1/p" "$unit" |
    sed "s|/var/lib/zorvane-server|$state|g; s|/usr/|$root/usr/|g")
out=$(sh -c "$first_start" 2>&1)
case $out in
    "imported 3000 new, 0 already present, 0 invalid lines") echo "ok: first start imports" ;;
    *) fail "first start of the unit ($first_start): $out" ;;
esac
out=$(sh -c "$first_start" 2>&1)
[ -z "$out" ] || fail "a later start of the unit imports again: $out"

"$bin/zorvane-server" --db "$db" --service-port 0 --site-port 0 2>"$scratch/server.log" &
server_pid=$!
stop_server() {
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null
        wait "$server_pid"
        server_status=$?
        server_pid=""
    fi
}
trap stop_server EXIT
# First line: "zorvane-server: services on http://127.0.0.1:PORT, resource site on URL (port N), ..."
service_url=""
site_url=""
for _ in $(seq 600); do
    first=$(grep -m 1 "^zorvane-server: services on " "$scratch/server.log")
    case $first in
        *"services on "*)
            service_url=$(printf '%s\n' "$first" | sed 's/.*services on \(http:[^,]*\),.*/\1/')
            site_url=$(printf '%s\n' "$first" | sed 's/.*resource site on \(http:[^ ]*\) .*/\1/')
            break
            ;;
    esac
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$service_url" ]; then
    fail "zorvane-server did not start: $(cat "$scratch/server.log")"
else
    export ZORVANE_SERVICE_URL="$service_url" ZORVANE_SITE_URL="$site_url"
    keyword=风雪
    expected=$(grep -c "^ed2k://|file|[^|]*$keyword" "$root/usr/share/zorvane/demo-catalogue.ed2k")
    "$bin/zorvane-cli" search "$keyword" >"$scratch/search.out" 2>"$scratch/search.err" ||
        fail "zorvane-cli search: status $?: $(cat "$scratch/search.err")"
    found=$(wc -l <"$scratch/search.out")
    # name TAB size TAB ed2k address TAB (empty)
    wrong=$(awk -F '\t' -v k="$keyword" 'index($1, k) == 0 || $3 !~ /^ed2k:\/\/\|file\|/' \
        "$scratch/search.out")
    if [ "$found" -eq 0 ] || [ "$found" -gt "$expected" ] || [ -n "$wrong" ]; then
        fail "search for $keyword: $found results of at most $expected; wrong lines: $wrong"
    else
        echo "ok: search answered $found results"
    fi
    "$bin/zorvane-cli" power "$keyword" >"$scratch/power.out" 2>"$scratch/power.err" ||
        fail "zorvane-cli power: status $?: $(cat "$scratch/power.err")"
    wrong=$(awk -F '\t' -v k="$keyword" -v site="$site_url/" \
        'index($1, k) == 0 || index($4, site) != 1' "$scratch/power.out")
    if [ ! -s "$scratch/power.out" ] || [ -n "$wrong" ]; then
        fail "power search for $keyword: $(wc -l <"$scratch/power.out") results; wrong: $wrong"
    else
        echo "ok: power search answered $(wc -l <"$scratch/power.out") results"
    fi
fi
server_status=""
stop_server
[ "$server_status" = 0 ] || fail "zorvane-server ended with status $server_status on SIGTERM"
grep -q "zorvane-server: stopped" "$scratch/server.log" || fail "zorvane-server did not stop cleanly"

# ---- The client's window and its desktop entry --------------------------------------------

wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app_id.desktop")
if [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1; then
    # A service that refuses: the login window stays open and nothing is sent anywhere. The
    # icon theme is the packaged icons over the system's hicolor theme (its index.theme).
    ZORVANE_SERVICE_URL=http://127.0.0.1:1 ZORVANE_SITE_URL=http://127.0.0.1:1 \
    XDG_DATA_DIRS="$root/usr/share:/usr/share" "$bin/zorvane" >"$scratch/client.log" 2>&1 &
    client_pid=$!
    classes=""
    iconless=""
    for _ in $(seq 600); do
        for window in $(xwininfo -root -tree 2>/dev/null | awk '/\("zorvane" / { print $1 }'); do
            if xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -q "= $client_pid\$"; then
                class=$(xprop -id "$window" WM_CLASS 2>&1)
                classes="$classes${class#WM_CLASS(STRING) = }
"
                xprop -id "$window" _NET_WM_ICON | grep -q "Icon (" || iconless="$iconless $window"
            fi
        done
        [ -n "$classes" ] && break
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
    if [ -z "$classes" ]; then
        fail "no window of the client appeared: $(cat "$scratch/client.log")"
    elif printf '%s' "$classes" | grep -v -x "\"zorvane\", \"$wm_class\"" >/dev/null; then
        fail "window classes $classes do not match StartupWMClass=$wm_class"
    else
        echo "ok: the client's window class matches StartupWMClass=$wm_class"
    fi
    if [ ! -f /usr/share/icons/hicolor/index.theme ]; then
        echo "skipped: the window icon (the hicolor icon theme is not installed)"
    elif [ -n "$classes" ] && [ -n "$iconless" ]; then
        fail "windows of the client without the packaged icon:$iconless"
    else
        echo "ok: the client's windows carry the packaged icon"
    fi
else
    echo "skipped: the client's window class (no X display, or xwininfo/xprop missing)"
fi

if [ "$failures" -ne 0 ]; then
    for log in cpack.log server.log search.err power.err client.log; do
        [ -s "$scratch/$log" ] && printf '\n---- %s\n%s\n' "$log" "$(tail -n 40 "$scratch/$log")" >&2
    done
fi
finish
