#!/usr/bin/env bash
# Rewrites resources/icons/hicolor/<n>x<n>/apps/quillbark.png from resources/icons/quillbark.svg.
# Run it after changing the application icon, and commit the PNG files with the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
icons=$(cd "$here/../../resources/icons" && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/render-icon-pngs" "$icons/quillbark.svg" "$icons/hicolor"
