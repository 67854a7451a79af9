#!/usr/bin/env bash
# Writes today's painted pictures to resources/icons/*.svg and prints how far the SVGs, rendered
# as the program renders them, are from the painting: export.sh [BUILD-DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$(mktemp -d)}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null
export QT_QPA_PLATFORM=offscreen
raw=$(mktemp -d)
"$build/export-icons" write "$raw"
python3 "$here/clean.py" "$raw" "$root/resources/icons"
rm -rf "$raw"
"$build/export-icons" compare "$root/resources/icons"
