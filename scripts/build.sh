#!/usr/bin/env bash
# Installs what is missing (unless VELMORA_SKIP_SETUP is set), then configures and builds
# everything (assets and pack included), or only the targets VELMORA_TARGETS names
# (separated by spaces); compiles through ccache when it is on the PATH.
# Usage: [VELMORA_TARGETS="a b"] scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$VELMORA_ROOT/scripts/setup.sh"
BUILD_DIR="${1:-$VELMORA_ROOT/build}"
shift || true
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$VELMORA_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  "${launcher[@]}" "$@"
targets=()
for target in ${VELMORA_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j2 "${targets[@]}"
