#!/usr/bin/env bash
# Seed corpora for the fuzzers, taken from the project's own assets as the build made them,
# a few small files per target.
# Usage: scripts/fuzz-seeds.sh BUILD_DIR OUT_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
out="$2"
stage="$build/assets/stage"
image_tool="$(cd "$build" && pwd)/bin/velmora-image"
for name in xml_widgets image_load pack_mount zblock ife_parse mesh_validate cfg_lang music_ogg scene_load scene_config; do
  mkdir -p "$out/$name"
done

# Compressed blocks: uncompressed size, stream size, CRC-32 of the stream (little-endian), zlib stream.
printf '\x05\x00\x00\x00\x0d\x00\x00\x00\x86\xa6\x10\x36\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15' \
  > "$out/zblock/hello.z"
printf '\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x78\x9c\x03\x00\x00\x00\x00\x01' > "$out/zblock/empty.z"

# Configuration and phrase lines of every kind the readers know.
cat > "$out/cfg_lang/settings.cfg" <<'CFG'
# settings
fullscreen = "true"
title = "Velmora"	# a comment
width = "1280"
gamma = "1.5"
run = "now" = "ignored"
title = 'single'
CFG
cat > "$out/cfg_lang/phrases.lang" <<'LANG'
# phrases
Quit = "Kilépés"
Start = "Indítás" # comment
   Windowed = "Ablakban"
Empty =
NoQuotes = plain
LANG

cp "$root"/assets/*.xml "$out/xml_widgets/" 2>/dev/null || true

# Small generated scenes (current, old and packed) and their configuration files.
scene_tool="$(cd "$build" && pwd)/bin/velmora-scene"
if [ -x "$scene_tool" ]; then
  (cd "$out/scene_load"
   "$scene_tool" generate rings.3dk --objects 2 --rings 3 --sides 3 >/dev/null
   "$scene_tool" generate old.3dk --objects 1 --rings 4 --sides 3 --minor 1 >/dev/null
   "$scene_tool" convert --compress rings.3dk packed.3dk >/dev/null
   "$scene_tool" config rings.3dk ../scene_config/rings.cfg >/dev/null) || true
  printf 'camerafov=1.25\nmaterial(material1).ambient=0.2,0.3\nobject(ring0).passno=x\nlight().enabled=1\n' \
    > "$out/scene_config/edges.cfg"
fi
[ -d "$stage" ] || exit 0

for f in bkg.ife whiteflash.ife bullet0.ife loading.ife; do
  [ -f "$stage/$f" ] && cp "$stage/$f" "$out/ife_parse/"
done

# The smallest mesh, its three dumps behind the two 16-bit sizes of the first two.
mesh="$stage/0000_Loft_NURBS"
if [ -f "$mesh.face" ]; then
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
  { le16 "$(stat -c %s "$mesh.face")"; le16 "$(stat -c %s "$mesh.vertex")"
    cat "$mesh.face" "$mesh.vertex" "$mesh.vertexnormal"; } > "$out/mesh_validate/loft.mesh"
fi

# The soundtrack's first pages: its headers and a little sound, cut where a page starts.
if [ -f "$stage/music.ogg" ]; then
  cut=$(grep -obUa OggS "$stage/music.ogg" | awk -F: '$1 > 16000 && !found { print $1; found = 1 }')
  [ -n "$cut" ] && head -c "$cut" "$stage/music.ogg" > "$out/music_ogg/start.ogg"
fi

# Small pictures, and the same picture in every format the image tool writes.
for f in dot.png loading.png gunbulletkicsi.tga; do
  [ -f "$stage/$f" ] && cp "$stage/$f" "$out/image_load/"
done
if [ -x "$image_tool" ] && [ -f "$stage/dot.png" ]; then
  # Relative names: the tool, like every framework program, reads "/word" as a switch.
  small=$(mktemp -d)
  cp "$stage/dot.png" "$small/"
  (cd "$small"
   for ext in jpg pnm twx; do "$image_tool" convert dot.png "dot.$ext" >/dev/null || true; done
   "$image_tool" convert --dxt1 --no-mipmaps dot.png dot1.twx >/dev/null || true)
  cp "$small"/dot.jpg "$small"/dot.pnm "$small"/dot.twx "$small"/dot1.twx "$out/image_load/" 2>/dev/null || true
  rm -rf "$small"
fi
# Formats the project only reads: a 2x2 bitmap, 4x4 DDS files (DXT1, DXT3 and DXT5
# blocks) and an 8-bit DICOM picture, written byte by byte.
python3 - "$out/image_load" <<'PY' || true
import struct, sys
out = sys.argv[1]
pixels = bytes([0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
bmp = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
bmp += struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
open(out + "/tiny.bmp", "wb").write(bmp)
def dds(flags, fourcc, bits, masks, data):
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, 0x1007, 4, 4, len(data), 0, 1) + b"\0" * 44
    header += struct.pack("<II4sIIIII", 32, flags, fourcc, bits, *masks)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return header + data
open(out + "/tiny_dxt1.dds", "wb").write(dds(4, b"DXT1", 0, (0, 0, 0, 0), bytes(range(8)) * 1))
for code in (b"DXT3", b"DXT5"):
    open(out + "/tiny_%s.dds" % code.decode().lower(), "wb").write(dds(4, code, 0, (0, 0, 0, 0), bytes(range(16))))
def element(group, elem, vr, value):
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value
dicom = b"\0" * 128 + b"DICM" + struct.pack("<HH2sHI", 2, 1, b"OB", 0, 2) + b"\0\1"
dicom += element(0x28, 2, b"US", struct.pack("<H", 1)) + element(0x28, 0x10, b"US", struct.pack("<H", 4))
dicom += element(0x28, 0x11, b"US", struct.pack("<H", 4))
dicom += struct.pack("<HH2sHI", 0x7fe0, 0x10, b"OB", 0, 16) + bytes(range(0, 256, 16))
open(out + "/tiny.dcm", "wb").write(dicom)
PY

# A small pack of a few animations, written by the project's own pack tool.
if [ -x "$build/bin/velmora-pack" ]; then
  small=$(mktemp -d)
  for f in "$stage"/bkg.ife "$stage"/whiteflash.ife "$stage"/0000_Loft_NURBS.face; do
    [ -f "$f" ] && cp "$f" "$small/"
  done
  "$build/bin/velmora-pack" create "$out/pack_mount/small.dat" "$small" >/dev/null
  rm -rf "$small"
fi
