#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a scratch prefix: the layout, the desktop entry and metainfo as
# their validators see them, the icon sizes, the manual pages and the systemd unit.
# Usage: InstallTest.sh BUILD_DIR SCRATCH_DIR
set -u
build=$1
scratch=$2
. "$(dirname "$0")/PackagingTestLib.sh"

app_id=org.zorvane.Zorvane
prefix=$scratch/prefix
rm -rf "$scratch"
mkdir -p "$scratch"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

cat >"$scratch/expected" <<LIST
bin/zorvane
bin/zorvane-cli
bin/zorvane-server
lib/systemd/system/zorvane-server.service
etc/zorvane/server.conf
share/applications/$app_id.desktop
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/16x16/apps/$app_id.png
share/icons/hicolor/256x256/apps/$app_id.png
share/icons/hicolor/32x32/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/doc/zorvane-server/README.Debian
share/doc/zorvane-server/changelog.Debian.gz
share/doc/zorvane-server/copyright
share/doc/zorvane/changelog.Debian.gz
share/doc/zorvane/copyright
share/lintian/overrides/zorvane
share/lintian/overrides/zorvane-server
share/man/man1/zorvane-cli.1.gz
share/man/man1/zorvane.1.gz
share/man/man8/zorvane-server.8.gz
share/metainfo/$app_id.metainfo.xml
share/zorvane/demo-catalogue.ed2k
LIST
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/actual"
same_lines "installed files" "$scratch/expected" "$scratch/actual"

for program in zorvane zorvane-cli zorvane-server; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

check_quiet "desktop-file-validate" desktop-file-validate "$prefix/share/applications/$app_id.desktop"
desktop=$prefix/share/applications/$app_id.desktop
for line in "Name=Zorvane" "Name[zh_CN]=" "Comment=" "Comment[zh_CN]=" "Exec=zorvane" \
            "Icon=$app_id" "StartupWMClass=zorvane" "Categories=Network;"; do
    grep -q "^$(printf '%s' "$line" | sed 's/[][]/\\&/g')" "$desktop" || fail "desktop entry lacks $line"
done

# appstreamcli reports problems by its status; --no-net keeps it off the network.
if out=$(appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" 2>&1); then
    echo "ok: appstreamcli validate"
else
    fail "appstreamcli validate: $out"
fi
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
for element in "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
               "<project_license>GPL-3.0-or-later</project_license>" \
               "<metadata_license>CC0-1.0</metadata_license>" "<url type=\"homepage\">https://"; do
    grep -q "$element" "$metainfo" || fail "metainfo lacks $element"
done

for size in 16 32 48 128 256; do
    got=$(png_size "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png")
    [ "$got" = "${size}x$size" ] || fail "the ${size} px icon is $got"
done

# The client's programs in section 1, the server (a daemon) in 8.
for page in zorvane.1 zorvane-cli.1 zorvane-server.8; do
    file=$prefix/share/man/man${page##*.}/$page.gz
    zcat "$file" | grep -q "^\.TH [^ ]* ${page##*.} " || fail "man page $page is not of section ${page##*.}"
    check_quiet "man page $page" sh -c \
        "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '$file' 2>&1 >/dev/null"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | grep -q -- "--version" ||
        fail "man page $page does not document --version"
done

unit=$prefix/lib/systemd/system/zorvane-server.service
for line in "DynamicUser=yes" "StateDirectory=zorvane-server" "NoNewPrivileges=yes" \
            "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes" "Restart=on-failure" \
            "RestrictAddressFamilies=" "Environment=ZORVANE_SERVER_OPTIONS=\$" \
            "ExecStart=$prefix/bin/zorvane-server --config $prefix/etc/zorvane/server.conf " \
            "Documentation=man:zorvane-server(8)"; do
    grep -q "^$line" "$unit" || fail "unit lacks $line"
done
if command -v systemd-analyze >/dev/null 2>&1; then
    # Only this unit's own faults: the units it orders itself after are not all present in
    # a container.
    check_quiet "systemd-analyze verify" \
        systemd-analyze verify --man=no --recursive-errors=no "$unit"
else
    echo "skipped: systemd-analyze verify (systemd-analyze is not installed)"
fi

finish
