#!/usr/bin/env bash
# Installs what is missing, builds only what it plays and plays it: the show and its pack,
# or with "showcase" as the first argument the engine showcase (the player and
# showcase.dat). scripts/test.sh builds the rest (tests, benchmarks, the other tools).
# On a machine without a display it plays headless on Mesa's software renderer, its sound
# goes to a WAV file, and the script says where everything went.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$VELMORA_ROOT"
BIN="$VELMORA_ROOT/build/bin"

name=show
program=("$BIN/velmora")
targets="velmora velmora_data"
if [ "${1:-}" = showcase ]; then
  shift
  name=showcase
  program=("$BIN/velmora-player" "$BIN/showcase.dat")
  targets="velmora-player showcase_data"
fi
VELMORA_TARGETS="$targets" bash scripts/build.sh build

if ! velmora_headless_video && velmora_has_sound_device; then
  exec "${program[@]}" "$@"
fi

OUT="$VELMORA_ROOT/build/headless"
mkdir -p "$OUT"
if ! velmora_has_sound_device; then
  printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$OUT/$name.wav" > "$OUT/alsoft.conf"
  export ALSOFT_CONF="$OUT/alsoft.conf"
  export ALSOFT_DRIVERS=wave
fi
args=("$@")
# Nobody can answer the show's setup dialog without a display: take its defaults.
[ "$name" = show ] && velmora_headless_video && args=(-default "${args[@]}")
set +e
(cd "$OUT" && "${program[@]}" -v -debug-log "$OUT/debug.log" "${args[@]}")
status=$?
set -e
echo
echo "No display or no sound device was found, so the $name ran headless:"
velmora_headless_video && echo "  - video: SDL offscreen driver on Mesa's software OpenGL (nothing shown on screen)"
[ -f "$OUT/$name.wav" ] && echo "  - sound: written to $OUT/$name.wav ($(du -h "$OUT/$name.wav" | cut -f1))"
echo "  - log:   $OUT/debug.log"
echo "  - exit code: $status"
exit $status
