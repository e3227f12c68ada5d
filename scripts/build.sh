#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything (assets and pack included).
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$VELMORA_ROOT/scripts/setup.sh"
BUILD_DIR="${1:-$VELMORA_ROOT/build}"
shift || true
cmake -S "$VELMORA_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$BUILD_DIR" -j2
