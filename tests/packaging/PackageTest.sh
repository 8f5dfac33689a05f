#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages with cpack into a scratch folder, checks their file
# lists, control fields, documents and maintainer scripts, unpacks them into a scratch root
# and runs from there the maintainer scripts (on the unit's links in that root) and the
# programs: --version and --help of all three, the server on a temporary database
# answering zorvane-cli's searches, and the client's window carrying the class its desktop
# entry names. lintian and hardening-check look at the packages where they are installed.
# Usage: PackageTest.sh BUILD_DIR SCRATCH_DIR VERSION SOURCE_DIR
set -u
build=$1
scratch=$2
version=$3
source_dir=$4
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
usr/share/doc/zorvane/changelog.Debian.gz
usr/share/doc/zorvane/copyright
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/16x16/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/lintian/overrides/zorvane
usr/share/man/man1/zorvane-cli.1.gz
usr/share/man/man1/zorvane.1.gz
usr/share/metainfo/$app_id.metainfo.xml
LIST
cat >"$scratch/server.expected" <<LIST
etc/zorvane/server.conf
usr/bin/zorvane-server
usr/lib/systemd/system/zorvane-server.service
usr/share/doc/zorvane-server/README.Debian
usr/share/doc/zorvane-server/changelog.Debian.gz
usr/share/doc/zorvane-server/copyright
usr/share/lintian/overrides/zorvane-server
usr/share/man/man8/zorvane-server.8.gz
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

# What the programs need beyond their libraries, and the fields of a well-kept package.
# expect_field DEB FIELD VALUE: FIELD of DEB, entries split at commas, holds VALUE as one entry.
expect_field() {
    field "$1" "$2" | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -qxF "$3" ||
        fail "$(basename "$1"): $2 lacks \"$3\": $(field "$1" "$2")"
}
# Every label of the windows is Chinese: without a font that has the characters they are
# rows of missing-glyph boxes.
expect_field "$client_deb" Depends "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei"
expect_field "$client_deb" Recommends xdg-utils
expect_field "$client_deb" Suggests amule-daemon
expect_field "$client_deb" Suggests amule-utils
expect_field "$server_deb" Depends libopencc-data
# Any PostgreSQL of the system's, and no contrib: the server needs no extension.
[ "$(field "$server_deb" Suggests)" = postgresql ] ||
    fail "zorvane-server: Suggests $(field "$server_deb" Suggests), not postgresql alone"
for deb in "$client_deb" "$server_deb"; do
    case $(field "$deb" Homepage) in
        https://*) ;;
        *) fail "$(basename "$deb"): Homepage \"$(field "$deb" Homepage)\"" ;;
    esac
    [ "$(field "$deb" Section)" = net ] || fail "$(basename "$deb"): Section $(field "$deb" Section)"
    [ "$(field "$deb" Priority)" = optional ] ||
        fail "$(basename "$deb"): Priority $(field "$deb" Priority)"
done
# Both from one source, whose changelog both carry.
[ "$(field "$server_deb" Source)" = zorvane ] ||
    fail "zorvane-server: Source \"$(field "$server_deb" Source)\", not zorvane"
echo "ok: control fields"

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

if grep -n 'systemctl' "$scratch/control"/post* "$scratch/control/prerm" | grep -v '^[^:]*:[0-9]*: *#' |
        grep -v 'daemon-reload'; then
    fail "a maintainer script of zorvane-server calls systemctl for more than daemon-reload"
fi

# ---- The programs from the unpacked packages ---------------------------------------------

dpkg-deb -x "$client_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
bin=$root/usr/bin

# ---- The packages' documents ---------------------------------------------------------------

homepage=$(field "$client_deb" Homepage)
for package in zorvane zorvane-server; do
    doc=$root/usr/share/doc/$package
    # The machine-readable copyright file of the source, the same in both packages.
    if ! cmp -s "$doc/copyright" "$source_dir/packaging/debian/copyright"; then
        fail "$package: copyright is not packaging/debian/copyright"
    fi
    # The changelog kept in the repository, compressed without name or time stamp.
    if ! zcat "$doc/changelog.Debian.gz" | cmp -s - "$source_dir/packaging/debian/changelog"; then
        fail "$package: changelog.Debian.gz is not packaging/debian/changelog"
    fi
    [ "$(od -A n -t u1 -j 4 -N 4 "$doc/changelog.Debian.gz" | tr -d ' ')" = 0000 ] ||
        fail "$package: changelog.Debian.gz carries a time stamp (gzip without -n)"
done
copyright=$root/usr/share/doc/zorvane/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright is not in the machine-readable format: $(head -n 1 "$copyright")"
for line in "Files: *" "License: GPL-3+" "Source: $homepage" \
            "Files: packaging/$app_id.metainfo.xml.in" "License: CC0-1.0"; do
    grep -qxF "$line" "$copyright" || fail "copyright lacks the line \"$line\""
done
grep -q "/usr/share/common-licenses/GPL-3" "$copyright" ||
    fail "copyright does not point at /usr/share/common-licenses/GPL-3"
changes_version=$(zcat "$root/usr/share/doc/zorvane/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changes_version" = "$version-1" ] ||
    fail "the changelog's latest entry is $changes_version, the packages $version-1"
# The server's first steps.
readme=$root/usr/share/doc/zorvane-server/README.Debian
for text in "adduser NAME" "systemctl edit zorvane-server" "bind = 0.0.0.0" \
            "LoadCredential=tls-cert:" "LoadCredential=db-password:" "createdb" \
            "db = postgresql://" "/etc/zorvane/server.conf" "demo-catalogue.ed2k"; do
    grep -qF -- "$text" "$readme" || fail "README.Debian does not show $text"
done
echo "ok: documents"

# ---- The maintainer scripts on the unit's links ----------------------------------------------

# Each case runs the server package's scripts as dpkg would, on a root of its own
# (DPKG_ROOT, which deb-systemd-helper honours): the links of the unit there are what
# systemd would start at boot. The cases run twice: with systemctl in that root, so that
# the first installation goes through systemctl preset as on a system run by systemd, and
# without, where deb-systemd-helper makes the links itself.
host_systemctl=$(command -v systemctl)
unit_name=zorvane-server.service
wants=etc/systemd/system/multi-user.target.wants/$unit_name
make_root() {
    sysroot=$scratch/sysroot-$(echo "$variant" | tr " " -)-$1
    rm -rf "$sysroot"
    mkdir -p "$sysroot/usr/bin"
    dpkg-deb -x "$server_deb" "$sysroot"
    [ -n "$systemctl" ] && ln -s "$systemctl" "$sysroot/usr/bin/systemctl"
}
# maintscript SCRIPT ARGUMENT...: the package's script, as dpkg runs it, on $sysroot.
maintscript() {
    script=$1
    shift
    DPKG_ROOT=$sysroot DPKG_MAINTSCRIPT_PACKAGE=zorvane-server DPKG_MAINTSCRIPT_NAME=$script \
        sh "$scratch/control/$script" "$@" >>"$scratch/maintscripts.log" 2>&1 ||
        fail "$script $*: status $? ($(tail -n 3 "$scratch/maintscripts.log"))"
}
# The administrator's choice, as systemctl makes it (or its links, without systemctl).
admin() {
    if [ -n "$systemctl" ]; then
        "$systemctl" --root="$sysroot" --quiet "$1" "$unit_name" 2>>"$scratch/maintscripts.log"
    elif [ "$1" = disable ]; then
        rm -f "$sysroot/$wants"
    else
        mkdir -p "$(dirname "$sysroot/$wants")"
        ln -sf "/usr/lib/systemd/system/$unit_name" "$sysroot/$wants"
    fi
}
# A removal takes the package's files between prerm and postrm; a reinstallation after it
# (the package's configuration files were kept) configures with the last version.
remove() {
    maintscript prerm remove
    dpkg-deb --fsys-tarfile "$server_deb" | tar -t | grep -v '/$' | sed "s|^\./|$sysroot/|" |
        while IFS= read -r file; do rm -f "$file"; done
    maintscript postrm remove
}
reinstall() {
    dpkg-deb -x "$server_deb" "$sysroot"
    maintscript postinst configure "$version-1"
}
# expect_unit CASE enabled|disabled: the unit's state in $sysroot, never left masked.
expect_unit() {
    if [ -L "$sysroot/$wants" ]; then state=enabled; else state=disabled; fi
    [ "$state" = "$2" ] || fail "maintainer scripts ($variant), $1: the unit is $state, not $2"
    [ -L "$sysroot/etc/systemd/system/$unit_name" ] &&
        fail "maintainer scripts ($variant), $1: the unit is left masked"
}

unit_cases() {
    make_root enabled
    maintscript postinst configure
    expect_unit "first installation" enabled
    # An upgrade keeps it so.
    maintscript prerm upgrade "$version-1"
    maintscript postinst configure "$version-1"
    expect_unit "upgrade" enabled
    # Removed, the unit is masked: nothing starts a program that is gone.
    remove
    [ "$(readlink "$sysroot/etc/systemd/system/$unit_name")" = /dev/null ] ||
        fail "maintainer scripts ($variant): the removed package's unit is not masked"
    reinstall
    expect_unit "enabled, removed and installed again" enabled

    make_root disabled
    maintscript postinst configure
    admin disable
    remove
    reinstall
    expect_unit "disabled by the administrator, removed and installed again" disabled
    maintscript postinst configure "$version-1"
    expect_unit "disabled by the administrator, upgraded" disabled
    admin enable
    remove
    reinstall
    expect_unit "enabled again by the administrator, removed and installed again" enabled

    # A purge forgets the choice and deletes the service's database.
    mkdir -p "$sysroot/var/lib/private/zorvane-server"
    echo database >"$sysroot/var/lib/private/zorvane-server/zorvane.db"
    ln -s private/zorvane-server "$sysroot/var/lib/zorvane-server"
    admin disable
    remove
    maintscript postrm purge
    leftovers=$(cd "$sysroot" && find etc var -name "zorvane-server*" 2>/dev/null)
    [ -z "$leftovers" ] || fail "maintainer scripts ($variant): left after a purge: $leftovers"
    reinstall
    expect_unit "purged, then installed again" enabled
}

variant="without systemctl"
systemctl=""
unit_cases
if [ -n "$host_systemctl" ]; then
    variant="with systemctl"
    systemctl=$host_systemctl
    unit_cases
    make_root preset
    mkdir -p "$sysroot/etc/systemd/system-preset"
    echo "disable $unit_name" >"$sysroot/etc/systemd/system-preset/50-local.preset"
    maintscript postinst configure
    expect_unit "first installation, a preset disables it" disabled
else
    echo "skipped: the cases with systemctl and its presets (systemctl is not installed)"
fi
echo "ok: maintainer scripts"

# ---- lintian and hardening-check ------------------------------------------------------------

# An override says why: a comment right above each.
for package in zorvane zorvane-server; do
    awk -v file="$package" '
        /^#/ { commented = 1; next }
        /^[ \t]*$/ { commented = 0; next }
        !commented { print "lintian override of " file " without a comment: " $0; bad = 1 }
        END { exit bad }' "$root/usr/share/lintian/overrides/$package" ||
        fail "lintian overrides of $package need a comment saying why"
done

# lintian: no error and no warning; informational and pedantic notes are printed only.
if command -v lintian >/dev/null 2>&1; then
    for deb in "$client_deb" "$server_deb"; do
        name=$(basename "$deb")
        lintian -E -I --pedantic --fail-on none --no-tag-display-limit "$deb" \
            >"$scratch/lintian-$name.log" 2>"$scratch/lintian-$name.err"
        status=$?
        sed 's/^/  /' "$scratch/lintian-$name.log"
        if [ "$status" -ne 0 ]; then
            fail "lintian $name: status $status: $(cat "$scratch/lintian-$name.err")"
        elif grep -E '^[EW]: ' "$scratch/lintian-$name.log" >/dev/null; then
            fail "lintian $name: $(grep -E '^[EW]: ' "$scratch/lintian-$name.log")"
        else
            echo "ok: lintian $name (no error, no warning)"
        fi
    done
else
    echo "skipped: lintian (not installed; scripts/setup.sh installs it)"
fi
# hardening-check: PIE, stack protector, fortified functions, relro and immediate binding,
# stack clash protection where a frame needs it. Control-flow protection (CET) is checked on
# the objects instead: the linker keeps its mark only when every object has it, and the C
# start files of Debian 12's glibc (crt1.o, crti.o) have none, so no program linked on it
# carries the mark.
if command -v hardening-check >/dev/null 2>&1; then
    for program in zorvane zorvane-cli zorvane-server; do
        if out=$(hardening-check --nocfprotection "$bin/$program" 2>&1); then
            echo "ok: hardening-check $program"
        else
            fail "hardening-check $program: $out"
        fi
    done
    object=$(find "$build/server" -name 'ServerApp.cpp.o' | head -n 1)
    if [ -z "$object" ]; then
        fail "no object of the server's ServerApp.cpp in $build/server"
    elif readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK'; then
        echo "ok: the objects are built with control-flow protection"
    else
        fail "$object is built without control-flow protection (-fcf-protection)"
    fi
else
    echo "skipped: hardening-check (devscripts is not installed; scripts/setup.sh installs it)"
fi

# The packaged unit names the packaged paths.
unit=$root/usr/lib/systemd/system/zorvane-server.service
grep -q "^ExecStart=/usr/bin/zorvane-server --config /etc/zorvane/server.conf " "$unit" ||
    fail "the unit does not start /usr/bin/zorvane-server: $(grep ^ExecStart= "$unit")"
# A real catalogue gets no demo data: the unit imports nothing by itself.
! grep -q "import\|ExecStartPre" "$unit" || fail "the unit imports: $(grep -n import "$unit")"
# The settings file is the administrator's: a conffile, its database the service's own.
[ "$(cat "$scratch/control/conffiles")" = "/etc/zorvane/server.conf" ] ||
    fail "conffiles: $(cat "$scratch/control/conffiles" 2>&1)"
grep -q "^db = /var/lib/zorvane-server/zorvane.db\$" "$root/etc/zorvane/server.conf" ||
    fail "server.conf does not name the service's database"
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

# The server with the packaged settings file, on a temporary database (given on the
# command line, which wins over the file) filled with the packaged demo catalogue by hand,
# as README.Debian shows.
state=$scratch/state
mkdir -p "$state"
db=$state/zorvane.db
out=$("$bin/zorvane-server" --config "$root/etc/zorvane/server.conf" --db "$db" \
    import "$root/usr/share/zorvane/demo-catalogue.ed2k" 2>&1)
case $out in
    "imported 3000 new, 0 already present, 0 invalid lines") echo "ok: the demo catalogue imports" ;;
    *) fail "import of the demo catalogue: $out" ;;
esac

"$bin/zorvane-server" --config "$root/etc/zorvane/server.conf" --db "$db" \
    --service-port 0 --site-port 0 2>"$scratch/server.log" &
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
    for log in cpack.log maintscripts.log server.log search.err power.err client.log; do
        [ -s "$scratch/$log" ] && printf '\n---- %s\n%s\n' "$log" "$(tail -n 40 "$scratch/$log")" >&2
    done
fi
finish
