#!/usr/bin/env bash
# Builds the Debian package (build/deb/quillbark_VERSION-1_ARCH.deb) and checks it with lintian.
# Usage: scripts/build-deb.sh          Install it with: sudo apt install ./build/deb/quillbark_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --packaging
cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=OFF >/dev/null
cmake --build build/deb
(cd build/deb && cpack -G DEB)
deb=$(ls -t build/deb/quillbark_*.deb | head -1)
echo "Built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
lintian --fail-on error "$deb"
