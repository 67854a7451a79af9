#!/usr/bin/env bash
# Installs the Debian 12 packages Quillbark needs to build, run and test.
# Idempotent: packages already present are left alone. Runs apt as root, or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # the program
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # the engine's codecs and crypto
  zlib1g-dev libdeflate-dev libisal-dev libbz2-dev liblzma-dev libzstd-dev libssl-dev
  # the RAR library
  libarchive-dev
  # tests
  libgtest-dev libgmock-dev
  # checks of the installed desktop entry and AppStream metadata
  desktop-file-utils appstream file
  # peer tools the interoperability tests compare against
  zip unzip 7zip python3 libarchive-tools xz-utils zstd
)
if [[ "${1:-}" == "--packaging" ]]; then
  # the Debian package: dpkg-shlibdeps and the checker
  packages+=(dpkg-dev fakeroot lintian)
fi
if [[ "${1:-}" == "--gui" ]]; then
  # fonts and the platform plugin's runtime bits for a real desktop session
  packages+=(fonts-dejavu-core libxkbcommon-x11-0 libxcb-cursor0)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install packages" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
