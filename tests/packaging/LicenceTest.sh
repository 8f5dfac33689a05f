#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The project's licence: LICENSE holds the text of the GPL version 3, and every source file
# (C++, CMake, shell, Python, and whatever else starts with #!) names the licence in an
# SPDX line among its first lines.
# Usage: LicenceTest.sh SOURCE_DIR
set -u
source_dir=$1
. "$(dirname "$0")/PackagingTestLib.sh"
cd "$source_dir" || exit 1

if [ ! -f LICENSE ]; then
    fail "no LICENSE at the root"
elif [ -f /usr/share/common-licenses/GPL-3 ]; then
    if cmp -s LICENSE /usr/share/common-licenses/GPL-3; then
        echo "ok: LICENSE is the GPL version 3"
    else
        fail "LICENSE differs from /usr/share/common-licenses/GPL-3"
    fi
else
    head -n 2 LICENSE | grep -q "GNU GENERAL PUBLIC LICENSE" &&
        grep -q "Version 3, 29 June 2007" LICENSE || fail "LICENSE is not the GPL version 3"
fi

# The files of the checkout; outside one (an unpacked tarball), every file but the builds.
# .ci/ belongs to the continuous integration that runs the project, not to the project.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
else
    find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||'
fi | grep -v '^\.ci/' >"${TMPDIR:-/tmp}/zorvane-licence-files.$$"
files=${TMPDIR:-/tmp}/zorvane-licence-files.$$
trap 'rm -f "$files"' EXIT

checked=0
missing=""
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case $file in
        *.cpp | *.h | *.c | *.cmake | *.cmake.in | *.h.in | *.sh | *.py | */CMakeLists.txt | \
            CMakeLists.txt) ;;
        *) head -c 2 "$file" | grep -q '^#!' || continue ;;
    esac
    checked=$((checked + 1))
    head -n 5 "$file" | grep -q "SPDX-License-Identifier: GPL-3.0-or-later" ||
        missing="$missing
  $file"
done <"$files"
if [ "$checked" -lt 100 ]; then
    fail "only $checked source files found in $source_dir"
elif [ -n "$missing" ]; then
    fail "source files without \"SPDX-License-Identifier: GPL-3.0-or-later\" in their first lines:$missing"
else
    echo "ok: $checked source files name their licence"
fi

finish
