#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quiet and quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-context-dev libsdl2-dev libcurl4-openssl-dev zlib1g-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  ecj openjdk-17-jdk-headless python3 python3-gammu
  openssl libssl-dev libcrypto++-dev
  sox faketime pcf2bdf xfonts-base wamerican xvfb xdotool x11-utils x11-apps xclip
  tshark kannel libwbxml2-utils
  imagemagick netpbm
  libosmesa6-dev
  unicode-data libfribidi-bin
  clang libclang-rt-14-dev
  binutils
  python3-pil pngcheck python3-vobject
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
