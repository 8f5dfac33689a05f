#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Zorvane needs to build, test and run.
# Idempotent: does nothing when everything is present; refreshes the package
# index only when something is missing. Must run as root (or via sudo).
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
clang
libclang-rt-14-dev
qt6-base-dev
qtkeychain-qt6-dev
libcurl4-openssl-dev
libpcre2-dev
libsqlite3-dev
sqlite3
libcpp-httplib-dev
libsodium-dev
libcli11-dev
python3-prometheus-client
nlohmann-json3-dev
googletest
libgtest-dev
libgumbo-dev
xvfb
python3
xauth
fonts-noto-cjk
librsvg2-bin
dpkg-dev
file
lintian
devscripts
desktop-file-utils
appstream
systemd
x11-utils
openbox
xdotool
dbus-daemon
at-spi2-core
python3-pyatspi
gnome-keyring
libsecret-1-0
libsecret-tools
hicolor-icon-theme
man-db
libmicrohttpd-dev
libgnutls28-dev
libopencc-dev
opencc
postgresql-15
postgresql-contrib
libpq-dev
openssl
amule-daemon
amule-utils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "setup: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "setup: missing packages:$missing" >&2
        echo "setup: run this script as root to install them" >&2
        exit 1
    fi
fi

echo "setup: installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
echo "setup: done"
