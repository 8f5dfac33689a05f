#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test. Usage: ./test.sh [extra ctest arguments]
set -eu
cd "$(dirname "$0")"

scripts/setup.sh

JOBS=$(nproc 2>/dev/null || echo 2)

# The product and its tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

# GUI-free code again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DZORVANE_SANITIZE=ON -DZORVANE_GUI=OFF -DZORVANE_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$JOBS"

# The libFuzzer targets (clang).
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZORVANE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$JOBS"

mkdir -p build/screenshots
# GUI tests need an X server: run everything under a private Xvfb, with a window manager
# (Openbox) in charge of it as on a user's desktop.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    tests/support/x-session.sh ctest --test-dir build --output-on-failure -j "$JOBS" "$@"
