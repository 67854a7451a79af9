#!/usr/bin/env bash
# Drags entries out of Quillbark into real drop targets under Xvfb and checks
# that the files arrive with their bytes and leave the program's private
# temporary folder (the move): pcmanfm, thunar, and a small Qt program of our
# own (scripts/drop-target). For trying by hand; not part of the tests.
# Usage: scripts/try-drag-out.sh [path/to/quillbark]   (default build/ci/bin/quillbark)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
program=${1:-$repo/build/ci/bin/quillbark}
./scripts/try-desktop.sh >/dev/null
export DISPLAY=:${DISPLAY_NUMBER:-99}
work=$(mktemp -d /tmp/qb-drag-XXXXXX)
g++ -std=c++20 -fPIC -o "$work/drop_target" scripts/drop-target/drop_target.cpp \
  $(pkg-config --cflags --libs Qt6Widgets)
python3 - "$work/drag.zip" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.writestr('docs/readme.txt', 'read me please\n' * 100)
z.writestr('photo.bin', bytes(range(256)) * 40)
z.writestr('notes.txt', 'notes\n')
z.close()
PY
mkdir -p "$work/expected"
(cd "$work/expected" && unzip -qj ../drag.zip)

"$program" "$work/drag.zip" >"$work/quillbark.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true; pkill -f "$work/drop_target" 2>/dev/null || true' EXIT
sleep 2
win=$(xdotool search --name "^Quillbark :: $work/drag.zip\$" | head -1)
xdotool windowmove "$win" 0 50 windowsize "$win" 680 450
sleep 1

# drag ROW (1-based) to the point X Y, slowly enough for the target to answer.
drag() {
  local y=$((156 + 18 * $1))
  xdotool mousemove 60 "$y" click 1
  sleep 1  # no double click: that would run the entry
  xdotool mousemove 60 "$y" mousedown 1
  sleep 0.3
  for step in 80 150 300 500 700 850 950; do xdotool mousemove "$step" "$3"; sleep 0.3; done
  # A few moves over the target: pcmanfm reads the file list on the first
  # motion and decides on move or copy only at a later one, as a hand does.
  for nudge in 0 5 10 15; do xdotool mousemove $(($2 + nudge)) "$3"; sleep 0.4; done
  xdotool mouseup 1
  sleep 2
}

check() {  # TARGET_FOLDER NAME
  if cmp -s "$1/$2" "$work/expected/$2"; then echo "  $2 arrived with its bytes"; else echo "  $2 MISSING or different"; fi
  if ls /tmp/quillbark-*/"$2" >/dev/null 2>&1; then echo "  $2 still in the private folder"; else echo "  $2 gone from the private folder"; fi
}

for manager in pcmanfm thunar drop_target; do
  target="$work/into-$manager"
  mkdir -p "$target"
  case $manager in
    pcmanfm) dbus-launch pcmanfm --no-desktop "$target" >/dev/null 2>&1 & ;;
    thunar) dbus-launch thunar "$target" >/dev/null 2>&1 & ;;
    drop_target) "$work/drop_target" "$target" >"$work/drop_target.log" 2>&1 & ;;
  esac
  sleep 3
  title=$([[ $manager == drop_target ]] && echo drop-target || basename "$target")
  twin=$(xdotool search --name "$title" | head -1)
  xdotool windowmove "$twin" 700 50 windowsize "$twin" 560 450
  sleep 1
  echo "$manager:"
  drag 1 1000 300   # docs/readme.txt, dropped flat
  check "$target" readme.txt
  import -window root "$work/$manager.png"
  xdotool windowclose "$twin" 2>/dev/null || xdotool windowkill "$twin" || true
  sleep 1
done
echo "screenshots and logs in $work"
