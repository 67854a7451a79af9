#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds Quillbark with warnings as errors, and runs every test headless.
# Usage: ./test.sh [--asan]   (--asan builds and tests under AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

preset=ci
[[ "${1:-}" == "--asan" ]] && preset=asan

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)"
