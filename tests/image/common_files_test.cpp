// Files as common tools write them (tests/support/image_variants.h): every variant
// decodes to exactly the known picture's pixels, and txNormalise brings the layouts
// writers and GL do not take to ones they do.
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tests/support/image_variants.h"

using CommonFilesTest = ImageTest;

// Loads each layout under both colour orders, normalises it and compares it with one expected
// picture. The order is set before txLoad as well as passed to txNormalise, so that loader and
// conversion agree on it.
TEST_F(CommonFilesTest, NormaliseBringsEveryLayoutToColourOrGrey) {
  for (int32_t order : {TX_TYPE_BGR, TX_TYPE_RGB}) {
    for (const ConversionCase& c : ConversionCases()) {
      WriteBytes("c.img", c.file());
      txOptions(TX_OPT_COLOUR_ORDER, order);
      pxBitmap b = txLoad("c.img");
      ASSERT_NE(b, nullptr) << c.what;
      ASSERT_EQ(txNormalise(b, order), 0) << c.what << ": error " << errPeekLastError();
      EXPECT_EQ(b->bits, c.bits) << c.what;
      EXPECT_EQ(b->subtype, c.bits == 8 ? TX_SUB_GREY8 : c.bits == 24 ? TX_SUB_RGB24 : TX_SUB_RGBA32) << c.what;
      EXPECT_EQ(b->palette, nullptr) << c.what;
      EXPECT_EQ(b->type, order) << c.what;
      Bytes expected = c.bgr;
      // The expected pixels are kept as BGR. For RGB, red and blue are swapped in steps of c.bits
      // / 8, 3 or 4 bytes; 8-bit grey has no channels to swap.
      if (order == TX_TYPE_RGB && c.bits > 8) txSwapRB(expected.data(), (int64_t)expected.size(), c.bits / 8);
      EXPECT_EQ(Level(b), expected) << c.what << ", order " << order;
      txFree(&b);
    }
  }
}

TEST_F(CommonFilesTest, NormaliseLeavesStandardLayoutsAndRefusesUnknownOnes) {
  pxBitmap b = Make(0, 2, 1, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(txNormalise(b, TX_TYPE_RGB), 0);  // already in the loader's order: untouched
  EXPECT_EQ(Level(b), (Bytes{1, 2, 3, 4, 5, 6}));
  // The fields are overwritten by hand to fake layouts that txNormalise must refuse. After a
  // refusal the bitmap is still the caller's to free.
  b->subtype = TX_SUB_OTHER;  // 24 bits of unknown samples
  EXPECT_EQ(txNormalise(b, TX_TYPE_RGB), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH);
  b->subtype = TX_SUB_INDEX8;  // indices without a palette
  b->bits = 8;
  EXPECT_EQ(txNormalise(b, TX_TYPE_RGB), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH);
  txFree(&b);
}

// JPEG loses detail, so the variants are compared with the decoded JFIF file and not with source.
// Only the first segment is exchanged, so the pixels must match exactly, in baseline and
// progressive form alike.
TEST_F(CommonFilesTest, JpegWithoutJfifDecodesLikeWithIt) {
  pxBitmap source = Make(0, kWidth * 4, kHeight * 4, Pattern(kWidth * kHeight * 48, 7));
  for (int32_t progressive : {0, 1}) {
    txOptions(TX_OPT_JPEG_PROGRESSIVE, progressive);
    ASSERT_EQ(txSave(TX_FILTER_JPEG, "jfif.jpg", source), 0);
    Bytes jfif = ReadBytes("jfif.jpg");
    // The name follows two bytes each of start marker, segment marker and length, hence byte 6.
    // The check makes sure that the segment about to be replaced is the JFIF one.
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
  // PNM stores red first while the expected pixels have blue first, hence the reordered input. A
  // maximum of 1000 is finer than 256 steps and comes back exact; 15 leaves only 16 levels, so
  // RoundTrip supplies the expected values. In the P5 row 0x32 is 50, and 50 x 255 / 100 = 127.5
  // must round up to 128.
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

// Both orientations expect the same pixels in the same order, so the row order of the file must
// not show in the bitmap.
TEST_F(CommonFilesTest, RunLengthTgaInBothOrientations) {
  struct Case {
    const char* what;
    Bytes pixels;
    int32_t bits;
    bool topDown;
  } cases[] = {
      {"24-bit top-down", KnownBgr(), 24, true},    {"24-bit bottom-up", KnownBgr(), 24, false},
      {"32-bit bottom-up", KnownBgra(), 32, false}, {"32-bit top-down", KnownBgra(), 32, true},
      {"grey top-down", KnownIndices(), 8, true},   {"grey bottom-up", KnownIndices(), 8, false},
  };
  for (const Case& c : cases) {
    Bytes file = RleTga(c.pixels, c.bits, c.topDown);
    Bytes packets(file.begin() + 21, file.end());
    // A run packet has the top bit of its first byte set. A file without such a byte would hold no
    // runs, and the case would say nothing about unpacking them.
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

// A shape lists header size, bits, top-down flag, compression, colours used and the gap before the
// pixels. At a width of 5, a 24-bit row takes 15 bytes and is padded to 16, while 32-bit rows need
// no padding.
TEST_F(CommonFilesTest, BmpVariantsDecodeToTheKnownPixels) {
  struct Case {
    const char* what;
    BmpShape shape;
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
    WriteBytes("v.bmp", Bmp(c.shape));
    pxBitmap b = txLoad("v.bmp");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->width, kWidth) << c.what;
    EXPECT_EQ(b->height, kHeight) << c.what;
    EXPECT_EQ(b->bits, c.shape.bits) << c.what;
    Bytes expected = c.shape.bits == 24 ? KnownBgr() : KnownBgra();
    // Three masks describe no alpha: the picture is opaque.
    if (c.shape.compression == 3 && c.shape.headerSize == 40)
      for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_EQ(Level(b), expected) << c.what;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, Bmp8BitPalettes) {
  struct Case {
    const char* what;
    BmpShape shape;
  } cases[] = {
      {"colours used 0 means all 256", {40, 8, false, 0, 0, 0}},
      {"colours used 256, 124-byte header", {124, 8, false, 0, 256, 0}},
      {"a full count on a short palette", {40, 8, true, 0, 251, 0}},
  };
  for (const Case& c : cases) {
    WriteBytes("p.bmp", Bmp(c.shape));
    pxBitmap b = txLoad("p.bmp");
    ASSERT_NE(b, nullptr) << c.what << ": error " << errPeekLastError();
    EXPECT_EQ(b->subtype, TX_SUB_INDEX8) << c.what;
    EXPECT_EQ(Level(b), KnownIndices()) << c.what;
    ASSERT_NE(b->palette, nullptr) << c.what;
    // Palette entries take four bytes, of which the first three are compared. Entry 250 is the
    // last in a palette of 251.
    for (int i : {0, 9, 200, 250})
      EXPECT_EQ(Bytes(b->palette + i * 4, b->palette + i * 4 + 3), PaletteEntry(i)) << c.what << " entry " << i;
    txFree(&b);
  }
}

TEST_F(CommonFilesTest, Bmp32WithoutAlphaIsOpaque) {
  // Writers that store 32-bit pixels without bit fields leave the fourth byte 0.
  Bytes bgr0 = Channels(KnownBgra(), {0, 1, 2});
  Bytes file = Bmp({40, 32, false, 0, 0, 0});
  // Byte 10 of a BMP holds the offset of the pixels. From there the fourth byte of each pixel is
  // cleared; 32-bit rows have no padding to step around.
  size_t start = SYS_ReadLE32(file.data() + 10);
  for (size_t i = start + 3; i < file.size(); i += 4) file[i] = 0;
  WriteBytes("o.bmp", file);
  pxBitmap b = txLoad("o.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Channels(Level(b), {3}), Bytes(kWidth * kHeight, 255));
  EXPECT_EQ(Channels(Level(b), {0, 1, 2}), bgr0);
  txFree(&b);
}

namespace {

// A CMYK JPEG as Adobe's tools write it (libjpeg adds the Adobe segment): two flat 8x8
// blocks whose inks are stored inverted, 255 meaning no ink.
Bytes CmykJpeg(const uint8_t left[4], const uint8_t right[4]) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  // jpeg_set_defaults reads the input colour space, so these fields come first. The quality comes
  // after it, because the defaults set one of their own.
  cinfo.image_width = 16, cinfo.image_height = 8, cinfo.input_components = 4, cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row;
  // The inks change at x = 8, a block edge, so each 8 x 8 block is one flat colour that quality
  // 100 keeps close to the input. The same 64-byte row serves for all 8 lines.
  for (int x = 0; x < 16; x++) {
    const uint8_t* inks = x < 8 ? left : right;
    row.insert(row.end(), inks, inks + 4);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(out, out + size);
  // jpeg_mem_dest allocated this buffer with malloc and jpeg_destroy_compress leaves it to the
  // caller, so it is freed once copied.
  free(out);
  return file;
}

}  // namespace

TEST_F(CommonFilesTest, AdobeCmykJpegComesOutAsColour) {
  const uint8_t left[4] = {200, 100, 50, 255}, right[4] = {255, 255, 255, 128};
  WriteBytes("cmyk.jpg", CmykJpeg(left, right));
  pxBitmap b = txLoad("cmyk.jpg");
  ASSERT_NE(b, nullptr) << errPeekLastError();
  EXPECT_EQ(b->bits, 24);
  EXPECT_EQ(b->subtype, TX_SUB_RGB24);
  ASSERT_EQ(b->imagesize[0], 16 * 8 * 3);
  // B, G, R after the loader's colour order: inverted inks times the inverted black.
  const uint8_t expectedLeft[3] = {50, 100, 200}, expectedRight[3] = {128, 128, 128};
  // Each channel is ink x black / 255: red on the left is 200 x 255 / 255 = 200, and on the right
  // 255 x 128 / 255 = 128. i % 16 is the column, so values below 8 lie in the left block. The
  // margin of 3 allows for JPEG rounding.
  for (int32_t i = 0; i < 16 * 8; i++)
    for (int32_t c = 0; c < 3; c++)
      EXPECT_NEAR(b->image[0][i * 3 + c], (i % 16 < 8 ? expectedLeft : expectedRight)[c], 3) << i << "/" << c;
  txFree(&b);
}
