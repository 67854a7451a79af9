#!/usr/bin/env bash
# Tries Quillbark on Wayland. For trying by hand; not part of the tests.
#
# Always: starts a headless weston (pixman renderer, no input devices), runs
# the program on it through Qt's Wayland platform plugin, checks that it stays
# up, prints no platform error and maps its window, and takes a screenshot.
#
# With --drag: also runs weston nested in a private Xvfb. Its X11 backend
# gives the session a seat whose pointer xdotool can drive, so real drags run
# between Wayland clients: Quillbark, the small Qt drop target from
# scripts/drop-target and thunar (GTK 3, native Wayland). weston's protocol
# log shows when each target asks for the data (wl_data_offer.receive) against
# the drop (wl_data_device.drop) and how the drag ends.
#
# Usage: scripts/try-wayland.sh [--drag] [path/to/quillbark]
#        (default build/ci/bin/quillbark, else build/release/bin/quillbark)
# Logs and screenshots go to $WORK (default: a new /tmp/qb-wayland-XXXXXX).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

drag=
if [[ "${1:-}" == "--drag" ]]; then
  drag=1
  shift
fi
program=${1:-}
if [[ -z "$program" ]]; then
  program=$repo/build/ci/bin/quillbark
  [[ -x "$program" ]] || program=$repo/build/release/bin/quillbark
fi
[[ -x "$program" ]] || { echo "no program at $program; build it first" >&2; exit 1; }
program=$(realpath "$program")

# --- packages --------------------------------------------------------------
./scripts/install-deps.sh --gui
packages=(weston qt6-wayland)
[[ -n "$drag" ]] && packages+=(xvfb xdotool thunar dbus-x11 zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- session ---------------------------------------------------------------
work=${WORK:-$(mktemp -d /tmp/qb-wayland-XXXXXX)}
mkdir -p "$work" "$work/tmp"
export XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
# The program's private temporary folder lands under $work/tmp.
export TMPDIR=$work/tmp

pids=()
dbus_pid=
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  [[ -n "$dbus_pid" ]] && kill "$dbus_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_weston() {  # SOCKET LOG [weston options...]
  local socket=$1 log=$2
  shift 2
  weston --socket="$socket" --width=1280 --height=800 --idle-time=0 --use-pixman --debug \
    --log="$log" "$@" >"$log.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [[ -S "$XDG_RUNTIME_DIR/$socket" ]] && break
    sleep 0.2
  done
  [[ -S "$XDG_RUNTIME_DIR/$socket" ]] || { echo "weston did not start; see $log" >&2; exit 1; }
  sleep 1  # the desktop shell client
}

scene() { timeout 5 weston-debug scene-graph 2>/dev/null || true; }

winpos() {  # TITLE-PREFIX -> "x y" of the window's top-left corner
  scene | grep -F -A1 "top-level window '$1" | sed -n 's/.*position: (\(-\?[0-9]*\), \(-\?[0-9]*\)).*/\1 \2/p' | head -1
}

screenshot() {  # NAME: needs --debug (or a weston.ini that allows it)
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && timeout 10 weston-screenshooter >/dev/null 2>&1) || true
  local shot
  shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -1 || true)
  if [[ -n "$shot" ]]; then mv "$shot" "$work/$1.png" && echo "  screenshot: $work/$1.png"; else echo "  no screenshot"; fi
}

# The archive: three small entries, then (for the drags) one whose extraction
# takes a second or more, and one encrypted with the password hunter2.
python3 - "$work/drag.zip" "${drag:-0}" <<'PY'
import base64, os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)
z.writestr('docs/readme.txt', 'read me please\n' * 100)
z.writestr('photo.bin', bytes(range(256)) * 40)
z.writestr('notes.txt', 'notes\n')
if sys.argv[2] == '1':
    chunk = base64.b64encode(os.urandom(3 << 20))
    with z.open('big.txt', 'w', force_zip64=True) as f:
        for _ in range(150):  # 600 MiB of text
            f.write(chunk)
z.close()
PY
if [[ -n "$drag" ]]; then
  printf 'secret stuff\n' >"$work/secret.txt"
  (cd "$work" && zip -q -P hunter2 drag.zip secret.txt && rm secret.txt)
fi
title="Quillbark :: $work/drag.zip"

start_program() {  # LOG
  QT_QPA_PLATFORM=wayland "$program" "$work/drag.zip" >"$1" 2>&1 &
  app=$!
  pids+=($app)
  sleep 4
}

# --- 1. headless -----------------------------------------------------------
echo "== headless weston"
start_weston wayland-qb "$work/weston-headless.log" --backend=headless-backend.so
headless_weston=${pids[-1]}
export WAYLAND_DISPLAY=wayland-qb
timeout 5 weston-info >"$work/globals-headless.txt" 2>/dev/null || true
echo "  $(grep -o "interface: 'wl_data_device_manager', version: [0-9]*" "$work/globals-headless.txt" || echo 'no wl_data_device_manager')"
grep -q "interface: 'wl_seat'" "$work/globals-headless.txt" && echo "  a wl_seat is offered" ||
  echo "  no wl_seat: the headless backend has no input devices, so no drag can start here"
start_program "$work/quillbark-headless.log"
if kill -0 "$app" 2>/dev/null; then echo "  quillbark is running after 4 s"; else echo "  quillbark EXITED"; fi
if grep -iE "qt\.qpa|platform plugin|failed|fatal|could not" "$work/quillbark-headless.log"; then
  echo "  (platform messages above)"
else
  echo "  no platform messages"
fi
if scene | grep -F "top-level window '$title' of quillbark" >/dev/null; then
  echo "  its window is mapped as an xdg_toplevel (a Wayland client)"
else
  echo "  its window is NOT mapped"
fi
screenshot headless
kill "$app" "$headless_weston" 2>/dev/null || true
wait "$app" "$headless_weston" 2>/dev/null || true
[[ -z "$drag" ]] && { echo "logs in $work"; exit 0; }

# --- 2. drags in weston nested in Xvfb ------------------------------------
echo "== weston (X11 backend) in Xvfb, drags driven by xdotool"
g++ -std=c++20 -fPIC -o "$work/drop_target" scripts/drop-target/drop_target.cpp \
  $(pkg-config --cflags --libs Qt6Widgets)
display=91
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
DISPLAY=:$display start_weston wayland-qbx "$work/weston-x11.log" --backend=x11-backend.so
export WAYLAND_DISPLAY=wayland-qbx
x() { DISPLAY=:$display xdotool "$@"; }
timeout 5 weston-info >"$work/globals-x11.txt" 2>/dev/null || true
echo "  $(grep -o "interface: 'wl_data_device_manager', version: [0-9]*" "$work/globals-x11.txt"), $(grep -c "interface: 'wl_seat'" "$work/globals-x11.txt") wl_seat"
proto=$work/protocol.log
timeout 900 weston-debug proto >"$proto" 2>&1 &
pids+=($!)

movewin() {  # FROMX FROMY TOX TOY: drags a window by its title bar
  x mousemove "$1" "$2"
  sleep 0.3
  x mousedown 1
  sleep 0.3
  for i in 1 2 3 4 5; do
    x mousemove $(($1 + ($3 - $1) * i / 5)) $(($2 + ($4 - $2) * i / 5))
    sleep 0.1
  done
  sleep 0.2
  x mouseup 1
  sleep 0.5
}

place() {  # TITLE-PREFIX GRABX GRABY LEFT TOP: moves the window so its corner is at LEFT TOP
  local wx wy
  read -r wx wy < <(winpos "$1") || { echo "  no window '$1'" >&2; exit 1; }
  movewin $((wx + $2)) $((wy + $3)) $(($4 + $2)) $(($5 + $3))
}

start_program "$work/quillbark-x11.log"
place "Quillbark :: " 60 15 0 40
mkdir -p "$work/into-drop_target" "$work/into-thunar"
"$work/drop_target" "$work/into-drop_target" >"$work/drop_target.log" 2>&1 &
pids+=($!)
sleep 3
place "drop-target'" 200 14 830 300
eval "$(dbus-launch --sh-syntax)"
dbus_pid=$DBUS_SESSION_BUS_PID
GDK_BACKEND=wayland NO_AT_BRIDGE=1 thunar "$work/into-thunar" >"$work/thunar.log" 2>&1 &
pids+=($!)
sleep 4
place "into-thunar" 210 41 120 519
read -r qx qy < <(winpos "Quillbark :: ") || { echo "  no program window" >&2; exit 1; }
read -r dx dy < <(winpos "drop-target'") || { echo "  no drop target window" >&2; exit 1; }
read -r tx ty < <(winpos "into-thunar") || { echo "  no thunar window" >&2; exit 1; }
screenshot placed

row() { echo $((qx + 60)) $((qy + 133 + 18 * ($1 - 1))); }  # the archive list's row N

drag_to() {  # ROW X Y [HOLD]: drags the row to X Y, moving a little there for HOLD steps, then lets go
  local rx ry
  read -r rx ry < <(row "$1")
  x mousemove "$rx" "$ry" click 1
  sleep 1  # no double click: that would run the entry
  x mousemove "$rx" "$ry" mousedown 1
  sleep 0.3
  for i in 1 2 3 4 5 6; do
    x mousemove $((rx + ($2 - rx) * i / 7)) $((ry + ($3 - ry) * i / 7))
    sleep 0.3
  done
  for ((n = 0; n < ${4:-4}; n++)); do
    x mousemove $(($2 + n % 2 * 5)) "$3"
    sleep 0.4
  done
}

private() { ls "$work"/tmp/quillbark-*/ 2>/dev/null || true; }

report() {  # MARK NAME INTO: what the protocol log and the folders show for one drag
  local mark=$1 name=$2 into=$3 slice
  slice=$(tail -n +$((mark + 1)) "$proto")
  local drop receive
  drop=$(grep -n 'wl_data_device@[0-9]*\.drop()' <<<"$slice" | head -1 | cut -d: -f1 || true)
  receive=$(grep -n 'wl_data_offer@[0-9]*\.receive("text/uri-list"' <<<"$slice" | head -1 | cut -d: -f1 || true)
  if [[ -z "$receive" ]]; then
    echo "  the target never asked for the data"
  elif [[ -z "$drop" ]]; then
    echo "  the target asked for the data during the motion; there was no drop"
  elif ((receive < drop)); then
    echo "  the target asked for the data during the motion, before the drop"
  else
    echo "  the target asked for the data at the drop"
  fi
  if grep -q 'wl_data_source@[0-9]*\.cancelled()' <<<"$slice"; then
    echo "  the drag ended cancelled"
  elif grep -q 'wl_data_source@[0-9]*\.dnd_finished()' <<<"$slice"; then
    echo "  the drag ended finished (the target called finish)"
  else
    echo "  the drag has not ended"
  fi
  if [[ -n "$into" ]]; then
    if [[ -f "$into/$name" ]]; then
      if cmp -s "$into/$name" <(unzip -p -P hunter2 "$work/drag.zip" "*$name"); then
        echo "  $name arrived"
      else
        echo "  $name arrived with OTHER bytes"
      fi
    else
      echo "  $name did not arrive"
    fi
  fi
  if private | grep -qx "$name"; then echo "  $name is in the private folder"; else echo "  $name is not in the private folder"; fi
  rm -f "$work"/tmp/quillbark-*/* 2>/dev/null || true
  [[ -n "$into" ]] && rm -f "${into:?}/$name"
  return 0
}

one() {  # TEXT ROW NAME INTO X Y [HOLD] [AWAYX AWAYY]: one drag, reported
  local mark dt
  echo "-- $1"
  mark=$(wc -l <"$proto")
  dt=$(wc -l <"$work/drop_target.log")
  drag_to "$2" "$5" "$6" "${7:-4}"
  if [[ -n "${8:-}" ]]; then  # away over the bare desktop, where nothing takes a drop
    for n in 1 2 3; do
      x mousemove $(($5 + ($8 - $5) * n / 3)) $(($6 + ($9 - $6) * n / 3))
      sleep 0.4
    done
  fi
  x mouseup 1
  sleep 4
  report "$mark" "$3" "$4"
  tail -n +$((dt + 1)) "$work/drop_target.log" | sed 's/^/  drop target: /'
}

dtx=$((dx + 200)) dty=$((dy + 180))  # inside the drop target
thx=$((tx + 380)) thy=$((ty + 221))  # in thunar's file view
one "readme.txt onto the Qt drop target" 1 readme.txt "$work/into-drop_target" $dtx $dty
one "notes.txt onto thunar" 3 notes.txt "$work/into-thunar" $thx $thy
one "photo.bin over the Qt drop target, let go on the bare desktop" 2 photo.bin "" $dtx $dty 4 780 760
one "photo.bin over thunar, let go on the bare desktop" 2 photo.bin "" $thx $thy 4 780 760
one "big.txt (extraction takes over a second) onto the Qt drop target" 4 big.txt "$work/into-drop_target" $dtx $dty
one "big.txt onto thunar, held there for 6 s" 4 big.txt "$work/into-thunar" $thx $thy 15
screenshot drags

echo "-- secret.txt (encrypted) onto the Qt drop target; the password is typed 2 s after the drop"
mark=$(wc -l <"$proto")
drag_to 5 $dtx $dty
x mouseup 1
sleep 2
screenshot password
x key ctrl+a
x type --delay 50 hunter2
x key Return
sleep 3
report "$mark" secret.txt "$work/into-drop_target"
if kill -0 "$app" 2>/dev/null; then
  echo "  quillbark is still running"
else
  status=0
  wait "$app" || status=$?
  echo "  quillbark EXITED with status $status$( ((status > 128)) && echo " (signal $((status - 128)))")"
fi
echo "logs, protocol log and screenshots in $work"
