#!/usr/bin/env bash
# For trying the program by hand as a user would, not needed to build or test:
# installs a virtual X display, a small window manager, screenshot and input
# tools and two file managers (drop targets for the drag-out), then starts Xvfb
# on :99 with openbox (unless a display is already up).
# Afterwards: DISPLAY=:99 build/release/bin/quillbark [archive] &
#             DISPLAY=:99 import -window root shot.png
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --gui
packages=(xvfb openbox imagemagick xdotool x11-utils pcmanfm thunar dbus-x11)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
display=${DISPLAY_NUMBER:-99}
if ! DISPLAY=:$display xdpyinfo >/dev/null 2>&1; then
  Xvfb :$display -screen 0 1280x800x24 >/dev/null 2>&1 &
  sleep 1
  DISPLAY=:$display openbox >/dev/null 2>&1 &
  sleep 1
fi
echo "display :$display is up"
