#!/usr/bin/env bash
# Tries the installed package as a desktop user would: installs build/deb/quillbark_*.deb on
# this machine, makes Quillbark the default for ZIP archives, then under Xvfb opens a ZIP from
# the PCManFM file manager by double-clicking it and takes screenshots (in /tmp/quillbark-assoc).
# For trying by hand only; needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls -t build/deb/quillbark_*.deb | head -1)
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" xdg-utils shared-mime-info desktop-file-utils >/dev/null
./scripts/try-desktop.sh
export DISPLAY=:99
out=/tmp/quillbark-assoc
rm -rf "$out" && mkdir -p "$out/folder"
echo "opened from the file manager" > "$out/note.txt"
(cd "$out" && quillbark-zip a -q folder/archive.zip note.txt)

update-desktop-database -q /usr/share/applications || true
xdg-mime default io.github.quillbark.Quillbark.desktop application/zip
echo "default for application/zip: $(xdg-mime query default application/zip)"
echo "file type of the archive: $(xdg-mime query filetype "$out/folder/archive.zip")"

pkill -x quillbark || true
pcmanfm --no-desktop "$out/folder" >/dev/null 2>&1 &
sleep 3
window=$(xdotool search --sync --onlyvisible --class pcmanfm | head -1)
xdotool windowactivate --sync "$window"
import -window root "$out/file-manager.png"
# The only file in the folder: select it and open it as a double click would.
xdotool key --window "$window" Home Return
sleep 4
import -window root "$out/opened.png"
if pgrep -a quillbark; then echo "Quillbark is running on the archive"; else echo "Quillbark did not start" >&2; exit 1; fi
