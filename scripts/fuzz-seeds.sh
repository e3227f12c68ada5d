#!/usr/bin/env bash
# Seed corpora for the fuzzers, taken from the project's own assets as the build made them.
# Usage: scripts/fuzz-seeds.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$1"
out="$2"
stage="$build/assets/stage"
mkdir -p "$out/xml_widgets" "$out/image_load" "$out/pack_mount" "$out/zblock"
cp assets/*.xml "$out/xml_widgets/" 2>/dev/null || true
[ -d "$stage" ] || exit 0
# Small pictures of every format the build writes.
find "$stage" -maxdepth 1 \( -name '*.tga' -o -name '*.png' -o -name '*.jpg' \) -size -64k -exec cp {} "$out/image_load/" \;
# A small pack of a few animations, written by the project's own pack tool.
if [ -x "$build/bin/velmora-pack" ]; then
  small=$(mktemp -d)
  for f in "$stage"/bkg.ife "$stage"/whiteflash.ife "$stage"/0000_Loft_NURBS.face; do
    [ -f "$f" ] && cp "$f" "$small/"
  done
  "$build/bin/velmora-pack" create "$out/pack_mount/small.dat" "$small" >/dev/null
  rm -rf "$small"
fi
