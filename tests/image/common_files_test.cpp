// Files as common tools write them: BMPs with padded rows, larger headers, palettes
// and bit fields. Every fixture is built from one known picture (an odd width, a soft
// alpha edge, runs of equal pixels) and must decode to exactly its pixels.
#include <algorithm>
#include <cstring>

#include "tests/support/image_fixture.h"

namespace {

constexpr int32_t kWidth = 5, kHeight = 3;

// The known picture, B, G, R, A per pixel, top row first: a run of four equal pixels,
// an alpha ramp from opaque to clear along the middle row, distinct pixels below.
Bytes KnownBgra() {
  Bytes p;
  auto add = [&p](uint8_t b, uint8_t g, uint8_t r, uint8_t a) { p.insert(p.end(), {b, g, r, a}); };
  for (int i = 0; i < 4; i++) add(10, 200, 30, 255);
  add(1, 2, 3, 255);
  for (int i = 0; i < kWidth; i++) add(90, 80, 70, (uint8_t)(255 - i * 60));
  for (int i = 0; i < kWidth; i++) add((uint8_t)(i * 50), (uint8_t)(255 - i), (uint8_t)(i * 7), 128);
  return p;
}

// The known picture reduced to the channels listed (indices into B, G, R, A), in that order.
Bytes Channels(const Bytes& bgra, std::initializer_list<int> order) {
  Bytes out;
  for (size_t i = 0; i < bgra.size(); i += 4)
    for (int c : order) out.push_back(bgra[i + (size_t)c]);
  return out;
}

Bytes KnownBgr() { return Channels(KnownBgra(), {0, 1, 2}); }

// 8-bit indices of the known picture's shape, with runs of equal values.
Bytes KnownIndices() { return {7, 7, 7, 7, 200, 0, 1, 2, 3, 255, 9, 9, 250, 9, 9}; }

// Entry i of the test palette, B, G, R.
Bytes PaletteEntry(int i) { return {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3)}; }

Bytes ExpandedIndices(std::initializer_list<int> order) {
  Bytes out;
  for (uint8_t index : KnownIndices()) {
    Bytes bgr = PaletteEntry(index);
    for (int c : order) out.push_back(bgr[(size_t)c]);
  }
  return out;
}

// ---- BMP ----

struct BmpSpec {
  int32_t headerSize;
  int32_t bits;
  bool topDown;
  uint32_t compression;      // 0 or 3 (bit fields)
  uint32_t coloursUsed;      // palette entries written for 8 bits; 0 writes all 256
  int32_t gap;               // bytes between the palette and the pixels
};

// Pixel rows of a BMP: rows padded to four bytes, in the file's row order.
Bytes BmpRows(const Bytes& topFirst, int32_t rowBytes, bool topDown) {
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
Bytes BmpPixels(const BmpSpec& s) {
  if (s.bits == 8) return KnownIndices();
  if (s.bits == 24) return KnownBgr();
  return s.compression == 3 ? Channels(KnownBgra(), {2, 1, 0, 3}) : KnownBgra();
}

Bytes Bmp(const BmpSpec& s) {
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
Bytes RunLengthPackets(const Bytes& pixels, size_t pixelBytes) {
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
Bytes ReverseRows(const Bytes& pixels) {
  size_t rowBytes = pixels.size() / kHeight;
  Bytes out;
  for (size_t y = kHeight; y-- > 0;)
    out.insert(out.end(), pixels.begin() + (long)(y * rowBytes), pixels.begin() + (long)((y + 1) * rowBytes));
  return out;
}

// A run-length-encoded TGA (type 10 for colour, 11 for grey) with a short image ID.
Bytes RleTga(const Bytes& topFirst, int32_t bits, bool topDown) {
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
std::string AsciiPnm(const Bytes& samples, bool colour, int32_t maximum) {
  std::string text = std::string(colour ? "P3" : "P2") + "\n# made by hand\n" + std::to_string(kWidth) + "\t" +
                     std::to_string(kHeight) + "  # size\r\n" + std::to_string(maximum) + "\n";
  for (size_t i = 0; i < samples.size(); i++) {
    text += std::to_string((samples[i] * maximum + 127) / 255);
    text += i % 7 == 6 ? "\r\n" : i % 3 == 2 ? "\t" : " ";
  }
  return text;
}

// Samples as a reader sees them after the file scaled them to maximum and back.
Bytes RoundTrip(const Bytes& samples, int32_t maximum) {
  Bytes out;
  for (uint8_t v : samples) {
    int32_t stored = (v * maximum + 127) / 255;
    out.push_back((uint8_t)((stored * 255 + maximum / 2) / maximum));
  }
  return out;
}

// ---- JPEG ----

// The file with its first application segment (the JFIF one libjpeg writes) replaced.
Bytes ReplaceFirstSegment(const Bytes& jpeg, const Bytes& segment) {
  size_t length = (size_t)(jpeg[4] << 8 | jpeg[5]);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 4 + (long)length, jpeg.end());
  return out;
}

Bytes Segment(uint8_t marker, const Bytes& body) {
  Bytes out = {0xFF, marker, (uint8_t)((body.size() + 2) >> 8), (uint8_t)(body.size() + 2)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An EXIF segment as cameras write it: "Exif", a little-endian TIFF header, an empty directory.
Bytes ExifSegment() {
  Bytes body = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return Segment(0xE1, body);
}

// An Adobe segment: version 100, no flags, colour transform 1 (YCbCr).
Bytes AdobeSegment() { return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1}); }

}  // namespace

using CommonFilesTest = ImageTest;

TEST_F(CommonFilesTest, JpegWithoutJfifDecodesLikeWithIt) {
  pxBitmap source = Make(0, kWidth * 4, kHeight * 4, Pattern(kWidth * kHeight * 48, 7));
  for (int32_t progressive : {0, 1}) {
    txOptions(TX_OPT_JPEG_PROGRESSIVE, progressive);
    ASSERT_EQ(txSave(TX_FILTER_JPEG, "jfif.jpg", source), 0);
    Bytes jfif = ReadBytes("jfif.jpg");
    ASSERT_EQ(std::string(jfif.begin() + 6, jfif.begin() + 10), "JFIF");
    pxBitmap reference = txLoad("jfif.jpg");
    ASSERT_NE(reference, nullptr);
    struct Case {
      const char* what;
      Bytes file;
    } cases[] = {
        {"EXIF", ReplaceFirstSegment(jfif, ExifSegment())},
        {"Adobe", ReplaceFirstSegment(jfif, AdobeSegment())},
        {"no application segment", ReplaceFirstSegment(jfif, {})},
    };
    for (const Case& c : cases) {
      WriteBytes("other.jpg", c.file);
      pxBitmap b = txLoad("other.jpg");
      ASSERT_NE(b, nullptr) << c.what << " progressive " << progressive << ": error " << errPeekLastError();
      EXPECT_EQ(b->filter, TX_FILTER_JPEG) << c.what;
      EXPECT_EQ(Level(b), Level(reference)) << c.what << " progressive " << progressive;
      txFree(&b);
    }
    txFree(&reference);
  }
  txFree(&source);
}

TEST_F(CommonFilesTest, AsciiAndScaledPnm) {
  Bytes rgb = Channels(KnownBgra(), {2, 1, 0});
  struct Case {
    const char* what;
    std::string file;
    Bytes expected;
  } cases[] = {
      {"P3, maximum 255", AsciiPnm(rgb, true, 255), KnownBgr()},
      {"P2, maximum 255", AsciiPnm(KnownIndices(), false, 255), KnownIndices()},
      {"P3, maximum 1000", AsciiPnm(rgb, true, 1000), KnownBgr()},
      {"P2, maximum 15", AsciiPnm(KnownIndices(), false, 15), RoundTrip(KnownIndices(), 15)},
      {"P5, maximum 100", "P5 5 3 100\n" + std::string(15, '\x32'), Bytes(15, 128)},
  };
  for (const Case& c : cases) {
    WriteBytes("a.pnm", Bytes(c.file.begin(), c.file.end()));
    pxBitmap b = txLoad("a.pnm");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->filter, TX_FILTER_PNM) << c.what;
    EXPECT_EQ(b->width, kWidth) << c.what;
    EXPECT_EQ(b->height, kHeight) << c.what;
    EXPECT_EQ(Level(b), c.expected) << c.what;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, RunLengthTgaInBothOrientations) {
  struct Case {
    const char* what;
    Bytes pixels;
    int32_t bits;
    bool topDown;
  } cases[] = {
      {"24-bit top-down", KnownBgr(), 24, true},
      {"24-bit bottom-up", KnownBgr(), 24, false},
      {"32-bit bottom-up", KnownBgra(), 32, false},
      {"32-bit top-down", KnownBgra(), 32, true},
      {"grey top-down", KnownIndices(), 8, true},
      {"grey bottom-up", KnownIndices(), 8, false},
  };
  for (const Case& c : cases) {
    Bytes file = RleTga(c.pixels, c.bits, c.topDown);
    Bytes packets(file.begin() + 21, file.end());
    ASSERT_TRUE(std::any_of(packets.begin(), packets.end(), [](uint8_t p) { return p & 0x80; })) << c.what;
    WriteBytes("r.tga", file);
    pxBitmap b = txLoad("r.tga");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->filter, TX_FILTER_TGA) << c.what;
    EXPECT_EQ(b->bits, c.bits) << c.what;
    EXPECT_EQ(b->subtype, c.bits == 8 ? TX_SUB_GREY8 : c.bits == 24 ? TX_SUB_RGB24 : TX_SUB_RGBA32) << c.what;
    EXPECT_EQ(Level(b), c.pixels) << c.what;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, BmpVariantsDecodeToTheKnownPixels) {
  struct Case {
    const char* what;
    BmpSpec spec;
  } cases[] = {
      {"24-bit, odd width, padded rows", {40, 24, false, 0, 0, 0}},
      {"24-bit, top-down", {40, 24, true, 0, 0, 0}},
      {"24-bit, 108-byte header", {108, 24, false, 0, 0, 0}},
      {"24-bit, 124-byte header, gap before the pixels", {124, 24, false, 0, 0, 6}},
      {"32-bit, bit fields after a 40-byte header", {40, 32, false, 3, 0, 0}},
      {"32-bit, bit fields with alpha, 124-byte header, top-down", {124, 32, true, 3, 0, 0}},
      {"32-bit, no bit fields", {40, 32, false, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WriteBytes("v.bmp", Bmp(c.spec));
    pxBitmap b = txLoad("v.bmp");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->width, kWidth) << c.what;
    EXPECT_EQ(b->height, kHeight) << c.what;
    EXPECT_EQ(b->bits, c.spec.bits) << c.what;
    Bytes expected = c.spec.bits == 24 ? KnownBgr() : KnownBgra();
    // Three masks describe no alpha: the picture is opaque.
    if (c.spec.compression == 3 && c.spec.headerSize == 40)
      for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_EQ(Level(b), expected) << c.what;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, Bmp8BitPalettes) {
  struct Case {
    const char* what;
    BmpSpec spec;
  } cases[] = {
      {"colours used 0 means all 256", {40, 8, false, 0, 0, 0}},
      {"colours used 256, 124-byte header", {124, 8, false, 0, 256, 0}},
      {"a full count on a short palette", {40, 8, true, 0, 251, 0}},
  };
  for (const Case& c : cases) {
    WriteBytes("p.bmp", Bmp(c.spec));
    pxBitmap b = txLoad("p.bmp");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->subtype, TX_SUB_INDEX8) << c.what;
    EXPECT_EQ(Level(b), KnownIndices()) << c.what;
    ASSERT_NE(b->palette, nullptr) << c.what;
    for (int i : {0, 9, 200, 250})
      EXPECT_EQ(Bytes(b->palette + i * 4, b->palette + i * 4 + 3), PaletteEntry(i)) << c.what << " entry " << i;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, Bmp32WithoutAlphaIsOpaque) {
  // Writers that store 32-bit pixels without bit fields leave the fourth byte 0.
  Bytes bgr0 = Channels(KnownBgra(), {0, 1, 2});
  Bytes file = Bmp({40, 32, false, 0, 0, 0});
  size_t start = SYS_ReadLE32(file.data() + 10);
  for (size_t i = start + 3; i < file.size(); i += 4) file[i] = 0;
  WriteBytes("o.bmp", file);
  pxBitmap b = txLoad("o.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Channels(Level(b), {3}), Bytes(kWidth * kHeight, 255));
  EXPECT_EQ(Channels(Level(b), {0, 1, 2}), bgr0);
  txFree(&b);
}
