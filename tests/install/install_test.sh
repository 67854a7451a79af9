#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree: the
# layout, that the installed programs run and find their helpers where they were
# installed, and the desktop entry and AppStream metadata with their validators.
# Usage: install_test.sh BUILD_DIR [--require-validators]
set -euo pipefail
build=$1
require=${2:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"

# The layout.
for f in lib/quillbark/quillbark lib/quillbark/quillbark-zip lib/quillbark/sfx.bin lib/quillbark/libunrar.so \
         share/applications/io.github.quillbark.Quillbark.desktop \
         share/metainfo/io.github.quillbark.Quillbark.metainfo.xml \
         share/icons/hicolor/scalable/apps/io.github.quillbark.Quillbark.svg \
         share/man/man1/quillbark.1.gz share/man/man1/quillbark-zip.1.gz share/doc/quillbark/copyright \
         share/bash-completion/completions/quillbark-zip; do
  [[ -f "$usr/$f" ]] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/io.github.quillbark.Quillbark.png"
  [[ -f "$png" ]] || fail "the ${size}px icon is not installed"
  [[ "$(file -b "$png")" == "PNG image data, $size x $size,"* ]] || fail "the ${size}px icon is $(file -b "$png")"
done
for program in quillbark quillbark-zip; do
  [[ -L "$usr/bin/$program" && "$(readlink "$usr/bin/$program")" == ../lib/quillbark/$program ]] \
    || fail "bin/$program is not a relative link into lib/quillbark"
done
if readelf -d "$usr/lib/quillbark/quillbark" | grep -q 'R.*PATH'; then
  fail "the installed program keeps a run path into the build"
fi

# The installed tool works on an archive it makes.
work="$root/work"
mkdir -p "$work/in"
echo "installed" > "$work/in/note.txt"
(cd "$work" && "$usr/bin/quillbark-zip" a -q -r a.zip in >/dev/null 2>&1) || fail "installed quillbark-zip a"
"$usr/bin/quillbark-zip" l "$work/a.zip" | grep -q 'in/note.txt' || fail "installed quillbark-zip l"
"$usr/bin/quillbark-zip" sfx -q "$work/a.zip" "$work/a.run" >/dev/null 2>&1 || fail "installed quillbark-zip sfx (sfx.bin)"

# The installed window finds its helpers where they were installed, and starts on an archive.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config"
paths=$("$usr/bin/quillbark" --paths) || fail "quillbark --paths: $paths"
grep -qx "RAR library: $usr/lib/quillbark/libunrar.so" <<<"$paths" || fail "RAR library: $paths"
grep -qx "self-extractor stub: $usr/lib/quillbark/sfx.bin" <<<"$paths" || fail "sfx.bin: $paths"
grep -qx "settings file: $root/config/Quillbark/zipcfg.dat" <<<"$paths" || fail "settings beside the installed program: $paths"
status=0
timeout 3 "$usr/bin/quillbark" "$work/a.zip" >/dev/null 2>&1 || status=$?
[[ $status -eq 124 ]] || fail "the installed quillbark stopped with status $status instead of running"

# The validators (installed by the README's test command).
skipped=()
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/io.github.quillbark.Quillbark.desktop" || fail "desktop-file-validate"
else
  skipped+=(desktop-file-validate)
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$usr/share/metainfo/io.github.quillbark.Quillbark.metainfo.xml" >/dev/null \
    || fail "appstreamcli validate"
else
  skipped+=(appstreamcli)
fi
if [[ ${#skipped[@]} -gt 0 ]]; then
  [[ -z $require ]] || fail "${skipped[*]} not installed (./test.sh installs them)"
  echo "SKIP: ${skipped[*]} not installed, so the desktop files were not validated" >&2
  exit 77
fi
echo "installed tree checked"
