#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds Zorvane, then runs it with scripts/run-zorvane.sh: the database with
# the demo catalogue on the first start, a first account asked for on the terminal,
# zorvane-server, and the desktop client, or without a display the server in the
# foreground until Ctrl-C. Usage: ./run.sh
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

exec scripts/run-zorvane.sh
