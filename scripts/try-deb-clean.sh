#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 chroot with apt, as a person
# on a clean machine would, and runs the installed programs there (headless).
# Usage: scripts/try-deb-clean.sh [path/to/quillbark_*.deb]   (builds it first without one)
# Needs root; installs debootstrap. The chroot is kept in /tmp/quillbark-clean-root for reuse.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-}
if [[ -z $deb ]]; then
  ./scripts/build-deb.sh
  deb=$(ls -t build/deb/quillbark_*.deb | head -1)
fi
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
root=/tmp/quillbark-clean-root
if [[ ! -x $root/usr/bin/apt-get ]]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
cleanup() { umount "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")
chroot "$root" /bin/sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./tmp/$name" 
chroot "$root" /bin/sh -c '
  set -e
  dpkg -s quillbark | sed -n "/^Depends/p"
  quillbark-zip --version
  mkdir -p /tmp/t && cd /tmp/t && echo hello > note.txt
  quillbark-zip a -q t.zip note.txt && quillbark-zip t t.zip
  QT_QPA_PLATFORM=offscreen quillbark --paths
  status=0; QT_QPA_PLATFORM=offscreen timeout 3 quillbark /tmp/t/t.zip || status=$?
  test $status -eq 124 && echo "quillbark ran on an archive until stopped"
  man -w quillbark-zip 2>/dev/null || ls /usr/share/man/man1/quillbark*
'
