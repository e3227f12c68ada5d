#!/usr/bin/env bash
# Seed corpora for the fuzzers, taken from the project's own assets as the build made them,
# a few small files per target, one folder for every target in fuzz/.
# Usage: scripts/fuzz-seeds.sh BUILD_DIR OUT_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
out="$2"
stage="$build/assets/stage"
image_tool="$(cd "$build" && pwd)/bin/velmora-image"
for target in "$root"/fuzz/*.cpp; do
  mkdir -p "$out/$(basename "$target" .cpp)"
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

# Effect projects, built by the project tool: an empty one, and one operator of every type
# with keys of each easing and the random value.
project_tool="$(cd "$build" && pwd)/bin/velmora-project"
if [ -x "$project_tool" ]; then
  small=$(mktemp -d)
  echo '{"name": "empty"}' > "$small/empty.json"
  cat > "$small/all.json" <<'JSON'
{"name": "all", "preserved": [1, 2, 3, 4], "scenes": ["C:\\scenes\\room", "hall"], "layers": ["a.ife", "b.ife"],
 "operators": [
  {"type": 1, "params": {"rect": {"x": 0, "y": 0, "width": 1024, "height": 768}},
   "keys": [{"start": 0, "end": 1000, "ease": 0, "from": 0, "mid": 500, "to": 1000}]},
  {"type": 6, "target": 1, "params": {"object": 2, "axis": 1, "all": 0},
   "keys": [{"start": 0, "end": 1000, "ease": 1, "from": 0, "mid": 180, "to": 360}]},
  {"type": 7, "keys": [{"start": 0, "end": 1000, "ease": 2, "from": 30, "mid": 45, "to": 60}]},
  {"type": 1000, "params": {"colour": [10, 20, 30], "buffers": {"colour": 1, "depth": 1, "accum": 0, "stencil": 1}},
   "keys": [{"start": 0, "end": 0, "from": 1000, "mid": 1000, "to": 1000}]},
  {"type": 1001, "params": {"particles": 1, "shadows": 1}, "keys": [{"start": 0, "end": 9000, "to": 9000}]},
  {"type": 1002, "target": 1, "keys": [{"start": 0, "end": 9000, "to": 9000}]},
  {"type": 1004, "keys": [{"start": 0, "end": 500, "from": -303}]},
  {"type": 1005, "params": {"colour": [255, 255, 255], "texture": 3, "blend": 2}},
  {"type": 2001}, {"type": 2002}, {"type": 2003, "params": {"texture": 1}},
  {"type": 3000, "params": {"rect": {"width": 512, "height": 512}, "texture": 2}},
  {"type": 4001}, {"type": 4002}, {"type": 4003}, {"type": 4004}, {"type": 4005}, {"type": 4006},
  {"type": 5001}, {"type": 5002, "params": {"slot": 255}}, {"type": 5003, "params": {"mirror": 3}},
  {"type": 77, "raw": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32],
   "keys": [{"start": 1, "end": 5, "ease": 9, "from": -1, "mid": -2, "to": -3}]}
 ]}
JSON
  for name in empty all; do
    "$project_tool" build "$small/$name.json" "$out/project_file/$name.vqx" >/dev/null
  done
  rm -rf "$small"
fi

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
  small=$(mktemp -d)
  cp "$stage/dot.png" "$small/"
  for ext in jpg pnm twx; do "$image_tool" convert "$small/dot.png" "$small/dot.$ext" >/dev/null || true; done
  "$image_tool" convert --dxt1 --no-mipmaps "$small/dot.png" "$small/dot1.twx" >/dev/null || true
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

# The variants common tools write: BMPs with padded rows, large headers, full palettes and
# bit fields; run-length TGAs; ASCII and scaled PNMs; 16-bit and grey-alpha PNGs; JPEGs
# whose first segment is EXIF, Adobe or missing (made from the converted dot.jpg).
python3 - "$out/image_load" <<'PY' || true
import os, struct, sys, zlib
out = sys.argv[1]
w, h = 5, 3
def save(name, data):
    open(os.path.join(out, name), "wb").write(data)
def bmp(header_size, bits, top_down, compression, pixel_rows):
    stride = (w * bits // 8 + 3) // 4 * 4
    rows = b"".join(r.ljust(stride, b"\xee") for r in (pixel_rows if top_down else pixel_rows[::-1]))
    masks = struct.pack("<4I", 0xFF, 0xFF00, 0xFF0000, 0xFF000000) if compression == 3 else b""
    info = struct.pack("<IiiHHIIiiII", header_size, w, -h if top_down else h, 1, bits, compression, 0, 2835, 2835, 0, 0)
    info = info + masks[:12] if header_size == 40 else (info + masks.ljust(16, b"\0")).ljust(header_size, b"\0")
    palette = b"".join(bytes([i, 255 - i, i * 3 % 256, 0]) for i in range(256)) if bits == 8 else b""
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + palette + rows
save("odd24.bmp", bmp(40, 24, False, 0, [bytes(range(r * 15, r * 15 + 15)) for r in range(h)]))
save("v5.bmp", bmp(124, 24, True, 0, [bytes(range(r * 15, r * 15 + 15)) for r in range(h)]))
save("pal8.bmp", bmp(108, 8, False, 0, [bytes([7, 7, 7, 7, 200]), bytes([0, 1, 2, 3, 255]), bytes([9] * 5)]))
save("fields32.bmp", bmp(124, 32, True, 3, [bytes(range(r * 20, r * 20 + 20)) for r in range(h)]))
def rle(pixels, size):
    packets, i, n = b"", 0, len(pixels) // size
    while i < n:
        run = 1
        while i + run < n and run < 128 and pixels[(i + run) * size:(i + run + 1) * size] == pixels[i * size:(i + 1) * size]:
            run += 1
        if run > 1:
            packets += bytes([0x80 | (run - 1)]) + pixels[i * size:(i + 1) * size]
        else:
            packets += bytes([0]) + pixels[i * size:(i + 1) * size]
        i += run
    return packets
def tga(kind, bits, descriptor, pixels):
    return bytes([0, 0, kind, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", w, h, bits, descriptor) + rle(pixels, bits // 8)
save("rle24.tga", tga(10, 24, 0x00, bytes([10, 200, 30]) * 9 + bytes(range(18))))
save("rle32.tga", tga(10, 32, 0x28, bytes([1, 2, 3, 255]) * 10 + bytes(range(20))))
save("rle8.tga", tga(11, 8, 0x20, bytes([7] * 8 + list(range(7)))))
save("ascii.ppm", b"P3\n# comment\n5 3\n255\n" + b" ".join(str(v).encode() for v in range(45)) + b"\n")
save("ascii.pgm", b"P2 5\t3\r\n15\n" + b"\n".join(str(v % 16).encode() for v in range(15)) + b"\n")
save("scaled.pgm", b"P5 5 3 100\n" + bytes(range(0, 75, 5)))
def png(depth, colour, channels):
    sample = depth // 8
    row = bytes((x * 37 + y * 11) % 256 for x in range(w * channels * sample) for y in [0])
    raw = b"".join(b"\0" + row for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
save("rgb16.png", png(16, 2, 3))
save("rgba16.png", png(16, 6, 4))
save("grey16.png", png(16, 0, 1))
save("greyalpha.png", png(8, 4, 2))
save("greyalpha16.png", png(16, 4, 2))
jfif = os.path.join(out, "dot.jpg")
if os.path.exists(jfif):
    data = open(jfif, "rb").read()
    rest = data[4 + (data[4] << 8 | data[5]):]
    exif = b"Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0"
    adobe = b"Adobe\0\x64\0\0\0\0\x01"
    save("exif.jpg", data[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + rest)
    save("adobe.jpg", data[:2] + b"\xff\xee" + struct.pack(">H", len(adobe) + 2) + adobe + rest)
    save("bare.jpg", data[:2] + rest)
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

# A track file as the editors write it, with attributes and elements the player keeps.
cat > "$out/sync_track_file/editor.rocket" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<sync rows="128">
  <tracks rows="128" startRow="0" endRow="128" rowsPerBeat="8" beatsPerMin="120">
    <track name="clear:bg" folded="0" color="ffb27474">
      <key row="0" value="0" interpolation="1"/>
      <key row="16" value="1000" interpolation="2"/>
      <key row="32" value="-2.5" interpolation="3"/>
      <key row="40" value="7" interpolation="0"/>
    </track>
    <track name="draw-scene:hall.eye.x"/>
  </tracks>
  <bookmarks><bookmark track="0" row="16"/></bookmarks>
</sync>
XML
