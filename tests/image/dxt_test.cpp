// DXT block decoders against hand-computed blocks, the encoders, and the DDS and
// TWX filters with their level handling.
#include <algorithm>
#include <cstring>

#include "framework/base/zlib.h"
#include "framework/image/dxt.h"
#include "tests/support/image_fixture.h"

namespace {

// A DDS file with the given header fields followed by the blocks.
Bytes Dds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourcc, const Bytes& blocks) {
  // Sized once for header and blocks: growing it with insert() trips a false array-bounds warning in g++ 12.
  Bytes b(128 + blocks.size(), 0);
  // The rest of the 128 header bytes stays zero. The fields sit at fixed little-endian offsets:
  // height at 12 comes before width at 16, the mipmap count is at 28 and the format code at 84,
  // and the block data starts at 128.
  memcpy(b.data(), "DDS ", 4);
  memcpy(b.data() + 12, &height, 4);
  memcpy(b.data() + 16, &width, 4);
  memcpy(b.data() + 28, &mipmaps, 4);
  // Exactly four characters are copied, without the terminator, so the code passed in must be at
  // least four characters long.
  memcpy(b.data() + 84, fourcc, 4);
  std::copy(blocks.begin(), blocks.end(), b.begin() + 128);
  return b;
}

// Indices word giving pixel i the index i % 4.
constexpr uint32_t kIndexRamp = 0xE4E4E4E4;

// Builds the 8-byte colour block that DXT1 uses alone and DXT3 and DXT5 use as their second half:
// two 5:6:5 endpoints, then sixteen 2-bit indices with pixel 0 in the lowest bits. The order of c0
// and c1 matters, because DXT1 picks its mode by comparing them.
Bytes ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  Bytes b;
  Put16(b, c0);
  Put16(b, c1);
  Put32(b, indices);
  return b;
}

}  // namespace

using DxtTest = ImageTest;

// With c0 greater than c1, indices 2 and 3 are the points one third and two thirds of the way from
// c0 to c1. Red 31 expands to 31 << 3 = 248, so the mixed values are 2 * 248 / 3 = 165.33 and 248
// / 3 = 82.67, rounded to 165 and 83.
TEST(DxtDecode, Dxt1FourColourMode) {
  Bytes block = ColourBlock(0xF800, 0x001F, kIndexRamp);  // red > blue
  uint8_t out[16 * 3];
  ASSERT_EQ(dxt1Decompress(block.data(), out, 4, 4, 24), 0);
  const uint8_t expected[4][3] = {{248, 0, 0}, {0, 0, 248}, {165, 0, 83}, {83, 0, 165}};
  for (int32_t i = 0; i < 16; i++)
    for (int32_t c = 0; c < 3; c++) EXPECT_EQ(out[i * 3 + c], expected[i % 4][c]) << i << "/" << c;
}

// Swapping the endpoints selects the other DXT1 mode: index 2 is the plain average, (0 + 248) / 2
// = 124, and index 3 is black with alpha 0. The output has to be 32 bits here, since 24-bit pixels
// have nowhere to show that alpha.
TEST(DxtDecode, Dxt1ThreeColourModeWithTransparentBlack) {
  Bytes block = ColourBlock(0x001F, 0xF800, kIndexRamp);  // c0 <= c1
  uint8_t out[16 * 4];
  ASSERT_EQ(dxt1Decompress(block.data(), out, 4, 4, 32), 0);
  const uint8_t expected[4][4] = {{0, 0, 248, 255}, {248, 0, 0, 255}, {124, 0, 124, 255}, {0, 0, 0, 0}};
  for (int32_t i = 0; i < 16; i++)
    for (int32_t c = 0; c < 4; c++) EXPECT_EQ(out[i * 4 + c], expected[i % 4][c]) << i << "/" << c;
}

// White comes out as 31 << 3 = 248 and 63 << 2 = 252, not 255, because the high bits are not
// repeated into the low ones. The other expected colours in these tests rest on the same rule.
TEST(DxtDecode, ColoursExpandByPlainShift) {
  Bytes block = ColourBlock(0xFFFF, 0x0000, 0);
  uint8_t out[16 * 3];
  ASSERT_EQ(dxt1Decompress(block.data(), out, 4, 4, 24), 0);
  EXPECT_EQ(out[0], 248);
  EXPECT_EQ(out[1], 252);
  EXPECT_EQ(out[2], 248);
}

// The endpoints are in the order that would give DXT1 its three-colour mode, yet index 3 must be
// the opaque mix 165, 0, 83. Alpha nibbles are read low half first, so byte 0x10 gives pixel 0
// alpha 0 and pixel 1 alpha 1, and multiplying by 17 stretches 0..15 to 0..255.
TEST(DxtDecode, Dxt3NibbleAlphaAndAlwaysFourColours) {
  Bytes block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};  // alpha i for pixel i
  Bytes colour = ColourBlock(0x001F, 0xF800, kIndexRamp);
  block.insert(block.end(), colour.begin(), colour.end());
  uint8_t out[16 * 4];
  ASSERT_EQ(dxt3Decompress(block.data(), out, 4, 4, 32), 0);
  const uint8_t expected[4][3] = {{0, 0, 248}, {248, 0, 0}, {83, 0, 165}, {165, 0, 83}};
  for (int32_t i = 0; i < 16; i++) {
    for (int32_t c = 0; c < 3; c++) EXPECT_EQ(out[i * 4 + c], expected[i % 4][c]) << i;
    EXPECT_EQ(out[i * 4 + 3], i * 17);
  }
}

// The order of the two alpha endpoints selects the table. With a0 greater than a1 there are six
// steps in sevenths, for example 6 * 255 / 7 = 218.57, rounded to 219. Otherwise there are four
// steps in fifths, such as 255 / 5 = 51, and indices 6 and 7 are fixed at 0 and 255. Equal
// endpoints take the second form, as the last case shows.
TEST(DxtDecode, Dxt5AlphaTables) {
  struct Case {
    uint8_t a0, a1;
    uint8_t table[8];
  } cases[] = {
      {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
      {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
  };
  for (const Case& c : cases) {
    // Pixel i takes index i % 8: 3-bit indices packed from the lowest bit.
    uint64_t bits = 0;
    // The index is widened before shifting because the last shift is 45 bits, beyond a 32-bit
    // integer. Sixteen 3-bit indices fill 48 bits, which the next loop stores as six bytes, lowest
    // first.
    for (int32_t i = 0; i < 16; i++) bits |= (uint64_t)(i % 8) << (3 * i);
    Bytes block = {c.a0, c.a1};
    for (int32_t i = 0; i < 6; i++) block.push_back((uint8_t)(bits >> (8 * i)));
    Bytes colour = ColourBlock(0xFFFF, 0xFFFF, 0);
    block.insert(block.end(), colour.begin(), colour.end());
    uint8_t out[16 * 4];
    ASSERT_EQ(dxt5Decompress(block.data(), out, 4, 4, 32), 0);
    for (int32_t i = 0; i < 16; i++) EXPECT_EQ(out[i * 4 + 3], c.table[i % 8]) << (int)c.a0 << " pixel " << i;
  }
}

// A 2x3 image still takes one whole 4x4 block, but its output is packed at 2 * 3 = 6 bytes per row
// and ends at byte 18. The eight 0xAA bytes behind it catch a decoder that writes the full block.
// Pixel (0,1) is block pixel 4, so it has index 4 % 4 = 0 and is red at byte 6.
TEST(DxtDecode, EdgeBlocksWriteOnlyPixelsInside) {
  Bytes blocks = ColourBlock(0xF800, 0x001F, kIndexRamp);
  std::vector<uint8_t> out(2 * 3 * 3 + 8, 0xAA);
  ASSERT_EQ(dxt1Decompress(blocks.data(), out.data(), 2, 3, 24), 0);
  EXPECT_EQ(out[0], 248);  // pixel (0,0): index 0
  EXPECT_EQ(out[5], 248);  // pixel (1,0): index 1, blue
  EXPECT_EQ(out[6], 248);  // pixel (0,1): index 0 again on the next row
  for (size_t i = 18; i < out.size(); i++) EXPECT_EQ(out[i], 0xAA);
  // Eight bits per pixel is not an output depth of the decoder, which reports that with -1.
  EXPECT_EQ(dxt1Decompress(blocks.data(), out.data(), 2, 3, 8), -1);
}

TEST(DxtEncode, SolidAndGradientBlocks) {
  // Colours exactly representable in 5:6:5 come back exactly.
  Bytes solid(8 * 8 * 4);
  // 248 is 31 * 8, 128 is 32 * 4 and 16 is 2 * 8, so the bits dropped by 5:6:5 are zero already.
  // Alpha 77 survives because a DXT5 block stores its alpha endpoints in full bytes.
  for (size_t i = 0; i < solid.size(); i += 4) solid[i] = 248, solid[i + 1] = 128, solid[i + 2] = 16, solid[i + 3] = 77;
  Bytes blocks((size_t)dxtLevelBytes(TX_FOURCC_DXT5, 8, 8));
  ASSERT_EQ(dxt5Compress(solid.data(), 8, 8, 32, blocks.data()), 0);
  Bytes back(solid.size());
  ASSERT_EQ(dxt5Decompress(blocks.data(), back.data(), 8, 8, 32), 0);
  EXPECT_EQ(back, solid);

  // A smooth gradient along one colour line stays close.
  const int32_t w = 16, h = 12;
  Bytes gradient((size_t)(w * h * 3));
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint8_t* p = &gradient[(size_t)(y * w + x) * 3];
      // The largest t is 15 * 2 + 11 = 41, which keeps the channels at or below 82, 163 and 255
      // without wrapping. As the three channels are linear in t, the colours of a block lie on one
      // line, the case two endpoints can describe well.
      int32_t t = x * 2 + y;
      p[0] = (uint8_t)(t * 2), p[1] = (uint8_t)(40 + t * 3), p[2] = (uint8_t)(255 - t * 2);
    }
  Bytes dxt1((size_t)dxtLevelBytes(TX_FOURCC_DXT1, w, h));
  ASSERT_EQ(dxt1Compress(gradient.data(), w, h, 24, dxt1.data()), 0);
  Bytes decoded(gradient.size());
  ASSERT_EQ(dxt1Decompress(dxt1.data(), decoded.data(), w, h, 24), 0);
  double error = 0;
  for (size_t i = 0; i < gradient.size(); i++) error += std::abs((int32_t)gradient[i] - decoded[i]);
  // The limit is on the mean error per byte: 16 * 12 * 3 = 576 bytes may differ by less than 2304
  // in total. Single pixels may be further off.
  EXPECT_LT(error / (double)gradient.size(), 4.0);
}

TEST_F(DxtTest, DdsKeptOrDecodedWithItsLevels) {
  // 8x8 DXT1 with three levels: 4 blocks, then 1, then 1.
  Bytes blocks;
  for (int32_t i = 0; i < 6; i++) {
    // The index word differs from block to block, so a level read from the wrong offset cannot
    // compare equal. The three levels take 32, 8 and 8 bytes and start at 0, 32 and 40.
    Bytes b = ColourBlock(0xF800, 0x001F, (uint32_t)i * 0x01010101u);
    blocks.insert(blocks.end(), b.begin(), b.end());
  }
  WriteBytes("t.dds", Dds(8, 8, 3, "DXT1", blocks));

  txOptions(TX_GL_DXT1, 1);
  pxBitmap kept = txLoad("t.dds");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->type, TX_TYPE_COMPRESSED);
  EXPECT_EQ(kept->subtype, TX_GL_DXT1);
  EXPECT_EQ(kept->fourcc, TX_FOURCC_DXT1);
  EXPECT_EQ(kept->bits, 24);
  EXPECT_EQ(kept->levels, 3);
  EXPECT_EQ(Level(kept, 0), Bytes(blocks.begin(), blocks.begin() + 32));
  EXPECT_EQ(Level(kept, 1), Bytes(blocks.begin() + 32, blocks.begin() + 40));
  EXPECT_EQ(Level(kept, 2), Bytes(blocks.begin() + 40, blocks.end()));

  // The same file is loaded again with DXT1 support switched off, which makes the loader decode
  // it. Colour order 1 leaves the decoded R, G, B bytes unswapped, so they can be compared
  // directly with the decoder's output below.
  txOptions(TX_GL_DXT1, 0);
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  pxBitmap decoded = txLoad("t.dds");
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->type, TX_TYPE_RGB);
  EXPECT_EQ(decoded->subtype, TX_SUB_RGB24);
  EXPECT_EQ(decoded->levels, 3);
  EXPECT_EQ(decoded->imagesize[0], 8 * 8 * 3);
  EXPECT_EQ(decoded->imagesize[1], 64);  // 4x4x3 = 48, never below 64
  EXPECT_EQ(decoded->imagesize[2], 64);
  // The 2x2 level has 2 * 2 * 3 = 12 bytes of pixels in a 64-byte image. Only those 12 are
  // compared, as the rest is padding.
  Bytes level2(64);
  dxt1Decompress(blocks.data() + 40, level2.data(), 2, 2, 24);
  EXPECT_EQ(Bytes(decoded->image[2], decoded->image[2] + 12), Bytes(level2.begin(), level2.begin() + 12));
  txFree(&kept);
  txFree(&decoded);
}

// Quality counts the levels to drop, but at least one must remain. At quality 2 a 256-pixel chain
// of nine starts at 256 >> 2 = 64 with seven left, a chain of two loses just one, and a single
// level stays at full size.
TEST_F(DxtTest, QualityDropsLeadingLevels) {
  struct Case {
    uint32_t size, levels;
    int32_t quality, width, keptLevels;
  } cases[] = {
      {256, 9, 2, 64, 7}, {256, 9, 1, 128, 8}, {256, 1, 2, 256, 1}, {8, 2, 2, 4, 1}, {8, 3, 0, 8, 3},
  };
  for (const Case& c : cases) {
    Bytes blocks;
    for (uint32_t i = 0; i < c.levels; i++) {
      int64_t bytes = dxtLevelBytes(TX_FOURCC_DXT5, c.size >> i, c.size >> i);
      Bytes level = Pattern((size_t)bytes, i);
      blocks.insert(blocks.end(), level.begin(), level.end());
    }
    WriteBytes("q.dds", Dds(c.size, c.size, c.levels, "DXT5", blocks));
    txOptions(TX_GL_DXT5, 1);
    txOptions(TX_OPT_QUALITY, c.quality);
    pxBitmap b = txLoad("q.dds");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.width) << c.size << "/" << c.levels << "/" << c.quality;
    EXPECT_EQ(b->levels, c.keptLevels) << c.size << "/" << c.levels << "/" << c.quality;
    int32_t dropped = (int32_t)c.levels - c.keptLevels;
    int64_t offset = 0;
    for (int32_t i = 0; i < dropped; i++) offset += dxtLevelBytes(TX_FOURCC_DXT5, c.size >> i, c.size >> i);
    // The first byte of the new level 0 must come from the first level that was not dropped. For
    // 256 pixels at quality 2 that is 65536 + 16384 = 81920 bytes into the block data.
    EXPECT_EQ(b->image[0][0], blocks[(size_t)offset]);
    txFree(&b);
  }
}

TEST_F(DxtTest, TwxRoundTripsEveryLevel) {
  const int32_t w = 32, h = 16;
  pxBitmap source = txCreateDummy(2, w, h);
  // Byte 2 of the pixels is left at the zero txCreateDummy gives it. The other channels vary at
  // different rates, so the colour and alpha halves of the blocks both carry data.
  for (int32_t i = 0; i < w * h; i++) {
    source->image[0][i * 4 + 0] = (uint8_t)(i % w * 8);
    source->image[0][i * 4 + 1] = (uint8_t)(i / w * 16);
    source->image[0][i * 4 + 3] = (uint8_t)(i % 3 * 100);
  }
  pxBitmap compressed = dxtCompressBitmap(source, TX_FOURCC_DXT5, 1);
  ASSERT_NE(compressed, nullptr);
  // 32x16 halves to 16x8, 8x4, 4x2, 2x1 and 1x1: the shorter side stays at 1 until the longer one
  // gets there.
  EXPECT_EQ(compressed->levels, 6);
  // Level 0 with random blocks does not pack and is stored raw.
  Bytes noise = Pattern((size_t)compressed->imagesize[0], 99);
  memcpy(compressed->image[0], noise.data(), noise.size());
  ASSERT_EQ(txSave(TX_FILTER_TWX, "t.twx", compressed), 0) << errPeekLastError();

  Bytes file = ReadBytes("t.twx");
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "TWX ");
  // The first level's length follows 14 bytes of file header, hence the check for 18 bytes above.
  // A negative length marks a level stored raw: 8 * 4 blocks of 16 bytes give -512 here.
  int32_t firstLength;
  memcpy(&firstLength, file.data() + 14, 4);
  EXPECT_EQ(firstLength, -compressed->imagesize[0]);

  txOptions(TX_GL_DXT5, 1);
  pxBitmap back = txLoad("t.twx");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->filter, TX_FILTER_TWX);
  EXPECT_EQ(back->type, TX_TYPE_COMPRESSED);
  EXPECT_EQ(back->levels, compressed->levels);
  for (int32_t i = 0; i < compressed->levels; i++) EXPECT_EQ(Level(back, i), Level(compressed, i)) << i;

  // Keeping not allowed: decoded to RGBA.
  txOptions(TX_OPT_KEEP_COMPRESSED, 0);
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  pxBitmap decoded = txLoad("t.twx");
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->type, TX_TYPE_RGB);
  EXPECT_EQ(decoded->subtype, TX_SUB_RGBA32);
  EXPECT_EQ(decoded->bits, 32);
  Bytes level1(16 * 8 * 4);
  dxt5Decompress(compressed->image[1], level1.data(), 16, 8, 32);
  EXPECT_EQ(Level(decoded, 1), level1);
  txFree(&source);
  txFree(&compressed);
  txFree(&back);
  txFree(&decoded);
}

// The writer tests two things separately: the bitmap must hold compressed blocks, and its filter
// must be an accepted one. The first save has the DDS filter but plain pixels, the second has
// blocks but the PNG filter. Both are refused before a file is created.
TEST_F(DxtTest, TwxWriterWantsKeptDdsBlocks) {
  pxBitmap pixels = txCreateDummy(0, 8, 8);
  pixels->filter = TX_FILTER_DDS;
  EXPECT_EQ(txSave(TX_FILTER_TWX, "x.twx", pixels), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_FORMAT);
  pxBitmap compressed = dxtCompressBitmap(pixels, TX_FOURCC_DXT1, 0);
  ASSERT_NE(compressed, nullptr);
  compressed->filter = TX_FILTER_PNG;
  EXPECT_EQ(txSave(TX_FILTER_TWX, "x.twx", compressed), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_FORMAT);
  EXPECT_FALSE(fs::exists("x.twx"));
  txFree(&pixels);
  txFree(&compressed);
}
