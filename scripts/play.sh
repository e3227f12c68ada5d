#!/usr/bin/env bash
# Installs what is missing, builds everything (assets and pack included) and plays the show.
# On a machine without a display the show plays headless on Mesa's software renderer,
# its sound goes to a WAV file, and the script says where everything went.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$VELMORA_ROOT"
bash scripts/build.sh build
BIN="$VELMORA_ROOT/build/bin"

if ! velmora_headless_video && velmora_has_sound_device; then
  exec "$BIN/velmora" "$@"
fi

OUT="$VELMORA_ROOT/build/headless"
mkdir -p "$OUT"
if ! velmora_has_sound_device; then
  printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$OUT/show.wav" > "$OUT/alsoft.conf"
  export ALSOFT_CONF="$OUT/alsoft.conf"
  export ALSOFT_DRIVERS=wave
fi
args=("$@")
# Nobody can answer the setup dialog without a display: take its defaults.
velmora_headless_video && args=(-default "${args[@]}")
set +e
(cd "$OUT" && "$BIN/velmora" -v -debug-log "$OUT/debug.log" "${args[@]}")
status=$?
set -e
echo
echo "No display or no sound device was found, so the show ran headless:"
velmora_headless_video && echo "  - video: SDL offscreen driver on Mesa's software OpenGL (nothing shown on screen)"
[ -f "$OUT/show.wav" ] && echo "  - sound: written to $OUT/show.wav ($(du -h "$OUT/show.wav" | cut -f1))"
echo "  - log:   $OUT/debug.log"
echo "  - exit code: $status"
exit $status
