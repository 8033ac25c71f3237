#!/usr/bin/env bash
# Installs the Debian packages the project builds with.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libadplug-dev libpng-dev zlib1g-dev
  libsndfile1-dev libsamplerate0-dev
  sox adplay
  libavcodec-dev libavformat-dev libavutil-dev ffmpeg libgif-dev
  xvfb xdotool libx11-dev desktop-file-utils man-db dpkg-dev file
  pulseaudio python3 git lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
