#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds Quillbark (Release) and starts it, optionally on an archive.
# Usage: ./run.sh [archive.zip]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" --gui
(cd "$here" && cmake --preset release -DQB_BUILD_TESTS=OFF >/dev/null && cmake --build --preset release)
exec "$here/build/release/bin/quillbark" "$@"
