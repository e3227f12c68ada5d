#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the tests need.
# Runs as root, or through sudo for a normal user; installs only what is missing.
# VELMORA_SKIP_SETUP=1 skips the check: the scripts set it once they have run it, and a
# machine whose packages are known to be present (or not Debian) can set it for build.sh.
set -euo pipefail
[ -n "${VELMORA_SKIP_SETUP:-}" ] && exit 0

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libogg-dev libvorbis-dev libopenal-dev libopenal1
  libfreetype-dev fonts-dejavu-core
  libsdl2-dev libgl1-mesa-dri libegl1 libgl1 libglu1-mesa libgl-dev libglu1-mesa-dev
  libgtest-dev libbenchmark-dev nlohmann-json3-dev libxml2-dev
  libassimp-dev libmeshoptimizer-dev libcivetweb-dev
  sox ffmpeg
  chromium
)
# The browser tests run on Node.js with npm; a machine that has them from elsewhere keeps them.
command -v npm >/dev/null || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && { echo "setup: all packages present"; exit 0; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
