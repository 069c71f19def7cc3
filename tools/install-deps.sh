#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# apt-get update runs only when something is missing, so a second run is quick.
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils ccache pkg-config
  libfmt-dev libgtest-dev libgmock-dev libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libdw-dev
  fonts-dejavu-core
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  xorriso python3
  g++-mingw-w64-x86-64-posix
  qemu-user
  imagemagick icoutils libxml2-utils
  wine wine64 xvfb xauth xdotool x11-apps x11-utils python3-xlib
  sox ffmpeg
  glslang-tools spirv-tools mesa-vulkan-drivers libvulkan-dev vkd3d-compiler
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
