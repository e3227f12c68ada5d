// Small images as common tools write them, all built from one known picture of an odd
// width with a soft alpha edge and runs of equal pixels: BMPs of every header size, depth
// and row order, run-length TGAs, ASCII and scaled PNMs, JPEGs without a JFIF segment,
// and PNGs with 16-bit samples, grey with alpha or a palette. Shared by the image
// loader's tests and the image tool's.
#pragma once
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/image_fixture.h"
#include "tests/support/png_fixture.h"

constexpr int32_t kWidth = 5, kHeight = 3;

// The known picture, B, G, R, A per pixel, top row first: a run of four equal pixels,
// an alpha ramp from opaque to clear along the middle row, distinct pixels below.
inline Bytes KnownBgra() {
  Bytes p;
  auto add = [&p](uint8_t b, uint8_t g, uint8_t r, uint8_t a) { p.insert(p.end(), {b, g, r, a}); };
  for (int i = 0; i < 4; i++) add(10, 200, 30, 255);
  add(1, 2, 3, 255);
  for (int i = 0; i < kWidth; i++) add(90, 80, 70, (uint8_t)(255 - i * 60));
  for (int i = 0; i < kWidth; i++) add((uint8_t)(i * 50), (uint8_t)(255 - i), (uint8_t)(i * 7), 128);
  return p;
}

// The known picture reduced to the channels listed (indices into B, G, R, A), in that order.
inline Bytes Channels(const Bytes& bgra, std::initializer_list<int> order) {
  Bytes out;
  for (size_t i = 0; i < bgra.size(); i += 4)
    for (int c : order) out.push_back(bgra[i + (size_t)c]);
  return out;
}

inline Bytes KnownBgr() { return Channels(KnownBgra(), {0, 1, 2}); }

// 8-bit indices of the known picture's shape, with runs of equal values.
inline Bytes KnownIndices() { return {7, 7, 7, 7, 200, 0, 1, 2, 3, 255, 9, 9, 250, 9, 9}; }

// Entry i of the test palette, B, G, R.
inline Bytes PaletteEntry(int i) { return {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3)}; }

inline Bytes ExpandedIndices(std::initializer_list<int> order) {
  Bytes out;
  for (uint8_t index : KnownIndices()) {
    Bytes bgr = PaletteEntry(index);
    for (int c : order) out.push_back(bgr[(size_t)c]);
  }
  return out;
}

// ---- BMP ----

struct BmpShape {
  int32_t headerSize;
  int32_t bits;
  bool topDown;
  uint32_t compression;  // 0 or 3 (bit fields)
  uint32_t coloursUsed;  // palette entries written for 8 bits; 0 writes all 256
  int32_t gap;           // bytes between the palette and the pixels
};

// Pixel rows of a BMP: rows padded to four bytes, in the file's row order.
inline Bytes BmpRows(const Bytes& topFirst, int32_t rowBytes, bool topDown) {
  int32_t stride = (rowBytes + 3) / 4 * 4;
  Bytes out;
  for (int32_t i = 0; i < kHeight; i++) {
    int32_t y = topDown ? i : kHeight - 1 - i;
    out.insert(out.end(), topFirst.begin() + y * rowBytes, topFirst.begin() + (y + 1) * rowBytes);
    out.resize(out.size() + (size_t)(stride - rowBytes), 0xEE);  // padding must never show
  }
  return out;
}

// Pixels as the file stores them: indices, B, G, R, or for bit fields R, G, B, A bytes
// under the masks 0xFF, 0xFF00, 0xFF0000, 0xFF000000.
inline Bytes BmpPixels(const BmpShape& s) {
  if (s.bits == 8) return KnownIndices();
  if (s.bits == 24) return KnownBgr();
  return s.compression == 3 ? Channels(KnownBgra(), {2, 1, 0, 3}) : KnownBgra();
}

inline Bytes Bmp(const BmpShape& s) {
  Bytes header;
  Put32(header, (uint32_t)s.headerSize);
  Put32(header, kWidth);
  Put32(header, (uint32_t)(s.topDown ? -kHeight : kHeight));
  Put16(header, 1), Put16(header, (uint32_t)s.bits);
  Put32(header, s.compression);
  Put32(header, 0);  // image size: may be 0 for uncompressed rows
  Put32(header, 2835), Put32(header, 2835);
  Put32(header, s.coloursUsed), Put32(header, 0);
  Bytes masks;
  if (s.compression == 3) Put32(masks, 0xFF), Put32(masks, 0xFF00), Put32(masks, 0xFF0000), Put32(masks, 0xFF000000);
  if (s.headerSize == 40) {
    if (s.compression == 3) masks.resize(12);  // a 40-byte header is followed by three masks
    header.insert(header.end(), masks.begin(), masks.end());
  } else {
    masks.resize(16);
    header.insert(header.end(), masks.begin(), masks.end());
    header.resize((size_t)s.headerSize, 0);  // colour space fields, unused by the reader
  }
  Bytes palette;
  if (s.bits == 8)
    for (uint32_t i = 0; i < (s.coloursUsed ? s.coloursUsed : 256); i++) {
      Bytes e = PaletteEntry((int)i);
      palette.insert(palette.end(), {e[0], e[1], e[2], 0});
    }
  Bytes rows = BmpRows(BmpPixels(s), kWidth * s.bits / 8, s.topDown);
  uint32_t offset = 14 + (uint32_t)(header.size() + palette.size()) + (uint32_t)s.gap;
  Bytes b;
  PutText(b, "BM");
  Put32(b, offset + (uint32_t)rows.size());
  Put32(b, 0);
  Put32(b, offset);
  b.insert(b.end(), header.begin(), header.end());
  b.insert(b.end(), palette.begin(), palette.end());
  b.resize(b.size() + (size_t)s.gap, 0x55);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// ---- TGA ----

// Run-length packets of pixels of pixelBytes each: runs of two or more equal pixels become
// run packets, everything else literal packets; packets run on across rows.
inline Bytes RunLengthPackets(const Bytes& pixels, size_t pixelBytes) {
  size_t count = pixels.size() / pixelBytes;
  auto same = [&](size_t a, size_t b) {
    return std::equal(pixels.begin() + (long)(a * pixelBytes), pixels.begin() + (long)((a + 1) * pixelBytes),
                      pixels.begin() + (long)(b * pixelBytes));
  };
  Bytes out;
  for (size_t i = 0; i < count;) {
    size_t n = 1;
    if (i + 1 < count && same(i, i + 1)) {
      while (i + n < count && n < 128 && same(i, i + n)) n++;
      out.push_back((uint8_t)(0x80 | (n - 1)));
      out.insert(out.end(), pixels.begin() + (long)(i * pixelBytes), pixels.begin() + (long)((i + 1) * pixelBytes));
    } else {
      while (i + n < count && n < 128 && !(i + n + 1 < count && same(i + n, i + n + 1))) n++;
      out.push_back((uint8_t)(n - 1));
      out.insert(out.end(), pixels.begin() + (long)(i * pixelBytes), pixels.begin() + (long)((i + n) * pixelBytes));
    }
    i += n;
  }
  return out;
}

// Rows of the known shape in the other order.
inline Bytes ReverseRows(const Bytes& pixels) {
  size_t rowBytes = pixels.size() / kHeight;
  Bytes out;
  for (size_t y = kHeight; y-- > 0;)
    out.insert(out.end(), pixels.begin() + (long)(y * rowBytes), pixels.begin() + (long)((y + 1) * rowBytes));
  return out;
}

// A run-length-encoded TGA (type 10 for colour, 11 for grey) with a short image ID.
inline Bytes RleTga(const Bytes& topFirst, int32_t bits, bool topDown) {
  Bytes b = {3, 0, (uint8_t)(bits == 8 ? 11 : 10), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, kWidth), Put16(b, kHeight);
  b.push_back((uint8_t)bits);
  b.push_back((uint8_t)((topDown ? 0x20 : 0) | (bits == 32 ? 8 : 0)));
  PutText(b, "id!");
  Bytes packets = RunLengthPackets(topDown ? topFirst : ReverseRows(topFirst), (size_t)bits / 8);
  b.insert(b.end(), packets.begin(), packets.end());
  return b;
}

// ---- PNM ----

// An ASCII PNM of samples (R, G, B or grey, top row first) scaled to maximum, with
// comments and mixed whitespace in the header and between the samples.
inline std::string AsciiPnm(const Bytes& samples, bool colour, int32_t maximum) {
  std::string text = std::string(colour ? "P3" : "P2") + "\n# made by hand\n" + std::to_string(kWidth) + "\t" +
                     std::to_string(kHeight) + "  # size\r\n" + std::to_string(maximum) + "\n";
  for (size_t i = 0; i < samples.size(); i++) {
    text += std::to_string((samples[i] * maximum + 127) / 255);
    text += i % 7 == 6 ? "\r\n" : i % 3 == 2 ? "\t" : " ";
  }
  return text;
}

// Samples as a reader sees them after the file scaled them to maximum and back.
inline Bytes RoundTrip(const Bytes& samples, int32_t maximum) {
  Bytes out;
  for (uint8_t v : samples) {
    int32_t stored = (v * maximum + 127) / 255;
    out.push_back((uint8_t)((stored * 255 + maximum / 2) / maximum));
  }
  return out;
}

// ---- JPEG ----

// The file with its first application segment (the JFIF one libjpeg writes) replaced.
inline Bytes ReplaceFirstSegment(const Bytes& jpeg, const Bytes& segment) {
  size_t length = (size_t)(jpeg[4] << 8 | jpeg[5]);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 4 + (long)length, jpeg.end());
  return out;
}

inline Bytes Segment(uint8_t marker, const Bytes& body) {
  Bytes out = {0xFF, marker, (uint8_t)((body.size() + 2) >> 8), (uint8_t)(body.size() + 2)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An EXIF segment as cameras write it: "Exif", a little-endian TIFF header, an empty directory.
inline Bytes ExifSegment() {
  Bytes body = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return Segment(0xE1, body);
}

// An Adobe segment: version 100, no flags, colour transform 1 (YCbCr).
inline Bytes AdobeSegment() { return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1}); }

// ---- layouts that need converting ----

// Every 8-bit sample as a 16-bit one: the sample in the high byte, noise in the low one.
inline Bytes Widen16(const Bytes& samples) {
  Bytes out;
  for (uint8_t v : samples) out.insert(out.end(), {v, (uint8_t)(v ^ 0x5A)});
  return out;
}

inline Bytes GreyAlpha() {
  Bytes out;
  Bytes alpha = Channels(KnownBgra(), {3});
  for (size_t i = 0; i < alpha.size(); i++) out.insert(out.end(), {KnownIndices()[i], alpha[i]});
  return out;
}

inline Bytes GreyAlphaAsBgra() {
  Bytes out;
  Bytes alpha = Channels(KnownBgra(), {3});
  for (size_t i = 0; i < alpha.size(); i++) {
    uint8_t g = KnownIndices()[i];
    out.insert(out.end(), {g, g, g, alpha[i]});
  }
  return out;
}

inline std::vector<png_color> PngPalette() {
  std::vector<png_color> palette;
  for (int i = 0; i < 256; i++) {
    Bytes bgr = PaletteEntry(i);
    palette.push_back({bgr[2], bgr[1], bgr[0]});
  }
  return palette;
}

// Files whose decoded layouts writers and GL do not take as they are, and the pixels
// they stand for (B, G, R(, A) or grey).
struct ConversionCase {
  const char* what;
  std::function<Bytes()> file;
  int32_t bits;
  Bytes bgr;
};

inline std::vector<ConversionCase> ConversionCases() {
  Bytes rgb = Channels(KnownBgra(), {2, 1, 0}), rgba = Channels(KnownBgra(), {2, 1, 0, 3});
  return {
      {"16-bit RGB PNG", [=] { return EncodePng(kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB, Widen16(rgb)); }, 24,
       KnownBgr()},
      {"16-bit RGBA PNG", [=] { return EncodePng(kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB_ALPHA, Widen16(rgba)); }, 32,
       KnownBgra()},
      {"16-bit grey PNG", [] { return EncodePng(kWidth, kHeight, 16, PNG_COLOR_TYPE_GRAY, Widen16(KnownIndices())); },
       8, KnownIndices()},
      {"grey with alpha PNG", [] { return EncodePng(kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY_ALPHA, GreyAlpha()); }, 32,
       GreyAlphaAsBgra()},
      {"16-bit grey with alpha PNG",
       [] { return EncodePng(kWidth, kHeight, 16, PNG_COLOR_TYPE_GRAY_ALPHA, Widen16(GreyAlpha())); }, 32,
       GreyAlphaAsBgra()},
      {"palette PNG",
       [] { return EncodePng(kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, KnownIndices(), PngPalette()); }, 24,
       ExpandedIndices({0, 1, 2})},
      {"palette BMP",
       [] {
         return Bmp({40, 8, false, 0, 0, 0});
       },
       24, ExpandedIndices({0, 1, 2})},
  };
}
