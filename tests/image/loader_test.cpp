// The loader core: errors, alpha maps, colour order, row flip, texture quality,
// options and the record helpers.
#include <cstring>

#include "tests/support/image_fixture.h"

namespace {

// A top-down TGA file of the given bits (8: grey, 24, 32).
Bytes Tga(int32_t width, int32_t height, int32_t bits, const Bytes& pixels) {
  // Type 3 is uncompressed grey and type 2 uncompressed true colour. Twelve bytes here, two for
  // each side, the depth and the descriptor make the 18-byte header. The descriptor 0x20 puts the
  // top row first, so tests can list pixels in display order.
  Bytes b = {0, 0, (uint8_t)(bits == 8 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, (uint32_t)width);
  Put16(b, (uint32_t)height);
  b.push_back((uint8_t)bits);
  b.push_back(0x20);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

using LoaderTest = ImageTest;

// The four failures return null alike and differ only in the error code. A file that exists but is
// empty counts as a short read, while five bytes of text are read and then match no format,
// whatever the extension says.
TEST_F(LoaderTest, MissingEmptyAndUnknownFiles) {
  EXPECT_EQ(txLoad("nothing.png"), nullptr);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOT_FOUND);
  WriteBytes("empty.png", {});
  EXPECT_EQ(txLoad("empty.png"), nullptr);
  EXPECT_EQ(errPeekLastError(), TX_ERR_SHORT_READ);
  WriteBytes("text.png", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(txLoad("text.png"), nullptr);
  EXPECT_EQ(errPeekLastError(), TX_ERR_FORMAT);
  EXPECT_EQ(txLoad(nullptr), nullptr);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID);
}

// The three functions work on one open file without a handle, so they must run in the order fOpen,
// fRead, fClose, with the close needed even after a failed read. Shrinking the file from 100 to 10
// bytes after it is opened is what makes the read come up short.
TEST_F(LoaderTest, ShortReadIsReportedOnStandardOutput) {
  WriteBytes("shrinking.tga", Pattern(100));
  const txFunctions* io = txDefaultFunctions();
  ASSERT_EQ(io->fOpen("shrinking.tga"), 0);
  std::filesystem::resize_file("shrinking.tga", 10);
  testing::internal::CaptureStdout();
  EXPECT_EQ(io->fRead(), nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();
  // The error is checked before fClose, so that the close cannot influence the result.
  EXPECT_EQ(errPeekLastError(), TX_ERR_SHORT_READ);
  io->fClose();
  EXPECT_TRUE(printed.starts_with("! ")) << printed;
  EXPECT_TRUE(printed.ends_with("\n")) << printed;
}

// The _a goes in front of the last dot of the whole string, or at the end if there is no dot. The
// search does not stop at a slash, so a dot in a directory name counts when the file name has
// none, as in the third case.
TEST_F(LoaderTest, AlphaMapNames) {
  struct Case {
    const char* name;
    const char* alpha;
  } cases[] = {
      {"data/logo.png", "data/logo_a.png"},
      {"texture", "texture_a"},
      {"dir.v2/tex", "dir_a.v2/tex"},
      {"a.b.tga", "a.b_a.tga"},
  };
  for (const Case& c : cases) {
    char out[512];
    txAlphaName(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.alpha);
  }
  std::string longName(600, 'x');
  char out[512];
  txAlphaName((longName + ".png").c_str(), out, sizeof out);
  // The result would need 606 characters. It is cut to fit the 512-byte buffer: 511 characters and
  // the terminator.
  EXPECT_EQ(strlen(out), 511u);
}

// The loader widens the 24-bit image to 32 bits and takes one map byte per pixel as alpha. The
// colour bytes move from a step of 3 to a step of 4 but keep their order, so pixel 5 goes from
// byte 15 to byte 20 and gets its alpha, 60, at byte 23.
TEST_F(LoaderTest, AlphaMapMergesIntoAlpha) {
  Bytes colour = Pattern(3 * 2 * 3, 7);
  Bytes alpha = {10, 20, 30, 40, 50, 60};
  WriteBytes("logo.tga", Tga(3, 2, 24, colour));
  WriteBytes("logo_a.tga", Tga(3, 2, 8, alpha));
  pxBitmap b = txLoad("logo.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bits, 32);
  EXPECT_EQ(b->subtype, TX_SUB_RGBA32);
  for (int32_t i = 0; i < 6; i++) {
    EXPECT_EQ(b->image[0][i * 4 + 0], colour[(size_t)i * 3 + 0]);
    EXPECT_EQ(b->image[0][i * 4 + 2], colour[(size_t)i * 3 + 2]);
    EXPECT_EQ(b->image[0][i * 4 + 3], alpha[(size_t)i]);
  }
  txFree(&b);
}

TEST_F(LoaderTest, MissingAlphaMapStillLoads) {
  WriteBytes("plain.tga", Tga(2, 2, 24, Pattern(12)));
  pxBitmap b = txLoad("plain.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bits, 24);
  EXPECT_EQ(b->subtype, TX_SUB_RGB24);
  // The load succeeds and still leaves an error code behind. Callers must judge success by the
  // returned pointer and not by the last error.
  EXPECT_EQ(errPeekLastError(), TX_ERR_NO_ALPHA);
  txFree(&b);
}

TEST_F(LoaderTest, AlphaMapGetsNoAlphaMapOfItsOwn) {
  // A 24-bit alpha map steps by 3 bytes; were it widened by its own map it would step by 4.
  WriteBytes("n.tga", Tga(2, 1, 24, Pattern(6)));
  WriteBytes("n_a.tga", Tga(2, 1, 24, {1, 2, 3, 4, 5, 6}));
  WriteBytes("n_a_a.tga", Tga(2, 1, 8, {99, 99}));
  pxBitmap b = txLoad("n.tga");
  ASSERT_NE(b, nullptr);
  // With a map of more than one channel, the first byte of its pixel becomes the alpha: byte 0 for
  // the first pixel and byte 3, with value 4, for the second.
  EXPECT_EQ(b->image[0][3], 1);
  EXPECT_EQ(b->image[0][7], 4);
  txFree(&b);
}

// An 8x8 DDS of zero blocks with four mipmap levels, decoded (no hardware support set).
Bytes MipmappedDds(const char* fourcc) {
  Bytes dds(128, 0);
  memcpy(dds.data(), "DDS ", 4);
  // Height, width and level count are below 256, so setting the lowest byte of each little-endian
  // field is enough.
  dds[12] = 8, dds[16] = 8, dds[28] = 4;
  memcpy(dds.data() + 84, fourcc, 4);
  const size_t blockBytes = strcmp(fourcc, "DXT1") == 0 ? 8 : 16;
  // 8x8 needs four blocks, and 4x4, 2x2 and 1x1 need one each. These seven blocks are 56 bytes for
  // DXT1 and 112 for the other two formats.
  dds.resize(dds.size() + blockBytes * (4 + 1 + 1 + 1), 0);
  return dds;
}

TEST_F(LoaderTest, AlphaMapGoesIntoLevelZeroOfDecodedMipmappedDxt) {
  struct Case {
    const char* fourcc;
    int32_t bits;
    bool merged;  // DXT1 decodes to 24 bits: widening level 0 alone would split the levels
  } cases[] = {{"DXT1", 24, false}, {"DXT3", 32, true}, {"DXT5", 32, true}};
  Bytes alpha(64);
  // The largest value is 3 * 63 + 1 = 190, so the 64 values are distinct and not zero. Blocks of
  // zeros decode to alpha 0 in DXT3 and DXT5, which means the expected values can only come from
  // the map.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(3 * i + 1);
  WriteBytes("m_a.dds", Tga(8, 8, 8, alpha));  // the map takes the image's extension; TGA by content
  for (const Case& c : cases) {
    WriteBytes("m.dds", MipmappedDds(c.fourcc));
    pxBitmap b = txLoad("m.dds");
    ASSERT_NE(b, nullptr) << c.fourcc;
    EXPECT_EQ(b->levels, 4) << c.fourcc;
    EXPECT_EQ(b->bits, c.bits) << c.fourcc;
    if (c.merged) {
      for (size_t i = 0; i < alpha.size(); ++i) ASSERT_EQ(b->image[0][4 * i + 3], alpha[i]) << c.fourcc << " " << i;
      EXPECT_EQ(b->subtype, TX_SUB_RGBA32) << c.fourcc;
    } else {
      EXPECT_EQ(b->subtype, TX_SUB_RGB24) << c.fourcc;
    }
    txFree(&b);
  }
}

TEST_F(LoaderTest, CompressedImagesGetNoPolicies) {
  // An 8x8 DXT1 DDS kept compressed: no alpha map, no swap, no flip, no scaling.
  Bytes dds(128, 0);
  memcpy(dds.data(), "DDS ", 4);
  dds[12] = 8, dds[16] = 8;
  memcpy(dds.data() + 84, "DXT1", 4);
  Bytes blocks = Pattern(32);
  dds.insert(dds.end(), blocks.begin(), blocks.end());
  WriteBytes("c.dds", dds);
  WriteBytes("c_a.dds", dds);
  txOptions(TX_GL_DXT1, 1);
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  txOptions(TX_OPT_FLIP, 1);
  txOptions(TX_OPT_QUALITY, 2);
  pxBitmap b = txLoad("c.dds");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->type, TX_TYPE_COMPRESSED);
  EXPECT_EQ(b->width, 8);
  EXPECT_EQ(Level(b), blocks);
  // The alpha map exists and swap, flip and scaling are all requested, yet the blocks come back
  // unchanged. Zero here shows that the steps were passed over without leaving an error, unlike
  // the refused swap of an 8-bit image.
  EXPECT_EQ(errPeekLastError(), 0);
  txFree(&b);
}

// Loading twice checks that the swap depends on the setting and the file only. A swap that flipped
// some remembered state would return the second image in the other order.
TEST_F(LoaderTest, ColourOrderSwapsFromTheFileEveryTime) {
  Bytes bgr = {1, 2, 3, 4, 5, 6};
  WriteBytes("s.tga", Tga(2, 1, 24, bgr));
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  // The value passed with the getter is ignored: 0 does not reset the order, as the loads below
  // still swap.
  EXPECT_EQ(txOptions(TX_OPT_GET_COLOUR_ORDER, 0), 1);
  for (int32_t round = 0; round < 2; round++) {
    pxBitmap b = txLoad("s.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, TX_TYPE_BGR);  // the type keeps the filter's value
    EXPECT_EQ(Level(b), (Bytes{3, 2, 1, 6, 5, 4}));
    txFree(&b);
  }
}

TEST_F(LoaderTest, SwapOfAnEightBitImageIsRefusedButLoads) {
  WriteBytes("g.tga", Tga(2, 1, 8, {7, 8}));
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  pxBitmap b = txLoad("g.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Level(b), (Bytes{7, 8}));
  // Grey pixels have no channels to exchange, so the swap fails and leaves its own error code,
  // while the image is delivered unchanged.
  EXPECT_EQ(errPeekLastError(), TX_ERR_FORMAT);
  txFree(&b);
}

TEST_F(LoaderTest, RowFlip) {
  WriteBytes("f.tga", Tga(1, 3, 8, {1, 2, 3}));
  txOptions(TX_OPT_FLIP, 1);
  pxBitmap b = txLoad("f.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Level(b), (Bytes{3, 2, 1}));
  txFree(&b);
}

// The size is shifted right by the quality, which is capped at 2: 5 >> 2 is 1, and quality 7 turns
// 8 into 2. A side of 3 at quality 2 would become 0, so that image keeps its size and the load
// still succeeds with an error code set.
TEST_F(LoaderTest, QualityShrinksSingleLevelImages) {
  struct Case {
    int32_t quality, size, expected, error;
  } cases[] = {
      {1, 256, 128, 0}, {2, 256, 64, 0}, {2, 5, 1, 0}, {2, 3, 3, SYS_ERR_NO_MEMORY}, {1, 3, 1, 0}, {7, 8, 2, 0},
  };
  for (const Case& c : cases) {
    WriteBytes("q.tga", Tga(c.size, c.size, 24, Pattern((size_t)(c.size * c.size * 3))));
    txOptions(TX_OPT_QUALITY, c.quality);
    pxBitmap b = txLoad("q.tga");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.expected) << c.quality << " " << c.size;
    EXPECT_EQ(b->height, c.expected);
    EXPECT_EQ(b->imagesize[0], c.expected * c.expected * 3);
    // The code is compared only where the table expects one, because loading these images without
    // an alpha map also leaves an error.
    if (c.error) {
      EXPECT_EQ(errPeekLastError(), c.error);
    }
    txFree(&b);
  }
}

// Each target pixel is the mean of the source pixels it covers, here boxes of 2x2 taken from both
// rows. The second box sums to 401, and 401 / 4 is cut to 100.
TEST_F(LoaderTest, ShrinkAveragesBoxes) {
  pxBitmap b = Make(3, 4, 2, {0, 10, 100, 200, 20, 30, 50, 51});
  ASSERT_EQ(txScale(b, 2, 1), 0);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(b->height, 1);
  EXPECT_EQ(Level(b), (Bytes{15, 100}));  // (0+10+20+30)/4, (100+200+50+51)/4 truncated
  // Growing in one or both directions leaves the image alone.
  EXPECT_EQ(txScale(b, 4, 1), 0);
  // The width would shrink and the height grow. One growing side is enough to leave both alone,
  // and the call still returns 0.
  EXPECT_EQ(txScale(b, 1, 2), 0);
  EXPECT_EQ(b->width, 2);
  // A non-integer ratio stays inside the target.
  pxBitmap c = txCreateDummy(2, 1500, 3);
  ASSERT_EQ(txScale(c, 1024, 3), 0);
  EXPECT_EQ(c->imagesize[0], 1024 * 3 * 4);
  txFree(&b);
  txFree(&c);
}

// txFree takes the address of the caller's pointer, so that it can set it to null and a second
// call fails cleanly with -1. Both a null address and a null pointer behind it are errors. Layouts
// run from 0 to 3, which makes 4 invalid.
TEST_F(LoaderTest, RecordHelpers) {
  EXPECT_EQ(txFree(nullptr), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID);
  pxBitmap none = nullptr;
  EXPECT_EQ(txFree(&none), -1);
  EXPECT_EQ(txDup(nullptr), nullptr);
  EXPECT_EQ(errPeekLastError(), TX_ERR_NULL_BITMAP);
  EXPECT_EQ(txCreateDummy(4, 2, 2), nullptr);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID);

  struct Case {
    int32_t layout, bits;
  } layouts[] = {{0, 24}, {1, 24}, {2, 32}, {3, 8}};
  for (const Case& c : layouts) {
    pxBitmap b = txCreateDummy(c.layout, 3, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, c.layout);
    EXPECT_EQ(b->subtype, c.layout);
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->imagesize[0], 3 * 2 * c.bits / 8);
    EXPECT_EQ(Level(b), Bytes((size_t)b->imagesize[0], 0));
    txFree(&b);
    EXPECT_EQ(b, nullptr);
  }

  pxBitmap b = Make(0, 2, 1, {1, 2, 3, 4, 5, 6});
  // The palette is a second allocation beside the pixels, so a copy of the record alone would
  // share it. The checks below require txDup to duplicate both, and changing the original must not
  // show in the copy.
  b->palette = (uint8_t*)SYS_MemGet(1024, "test palette");
  b->palette[5] = 9;
  pxBitmap d = txDup(b);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->image[0], b->image[0]);
  EXPECT_NE(d->palette, b->palette);
  EXPECT_EQ(d->palette[5], 9);
  b->image[0][0] = 77;
  EXPECT_EQ(Level(d), (Bytes{1, 2, 3, 4, 5, 6}));
  txFree(&b);
  txFree(&d);
}

TEST_F(LoaderTest, Options) {
  EXPECT_EQ(txOptions(10, 1), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(txOptions(13, 1), -1);
  // The setters return 0 on success, while 10 and 13 above are refused with -1. The loop also puts
  // the listed options to 0, and the lines below then set two of them again.
  for (int32_t option : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, (int)TX_GL_DXT1, (int)TX_GL_DXT3, (int)TX_GL_DXT5})
    EXPECT_EQ(txOptions(option, 0), 0) << option;
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  EXPECT_EQ(txOptions(TX_OPT_GET_COLOUR_ORDER, 0), 1);
  txOptions(TX_GL_DXT5, 1);
  EXPECT_EQ(txSettings.dxt5, 1);
}

// The switches are read at start, so the framework is stopped and started with new arguments.
// Either prefix and either letter case works. A disabled format ignores later requests through
// txOptions, and DXT3, which was not disabled, shows that such a request otherwise takes effect.
TEST_F(LoaderTest, DisableSwitchesLockDxtSupportOff) {
  Stop();
  Start({"-disable-dxt1", "/DISABLE-DXT5"});
  txOptions(TX_GL_DXT1, 1);
  txOptions(TX_GL_DXT3, 1);
  txOptions(TX_GL_DXT5, 1);
  EXPECT_EQ(txSettings.dxt1, 0);
  EXPECT_EQ(txSettings.dxt3, 1);
  EXPECT_EQ(txSettings.dxt5, 0);
}

// Load messages need -debug-tl on top of -v. The log is read while the framework is still running,
// so the lines must already have reached the file by then.
TEST_F(LoaderTest, DebugSwitchLogsLoads) {
  Stop();
  Start({"-v", "-debug-tl"});
  WriteBytes("logged.tga", Tga(1, 1, 8, {5}));
  pxBitmap b = txLoad("logged.tga");
  ASSERT_NE(b, nullptr);
  txFree(&b);
  Bytes log = ReadBytes("debug.log");
  std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("Load bitmap: logged.tga"), std::string::npos);
  EXPECT_NE(text.find("type: Targa (TGA)"), std::string::npos);
  EXPECT_NE(text.find("alpha map not found."), std::string::npos);
}

// Only -v is given here, without the switch that enables load messages. The expected prefix stops
// at the colon, so moving code in the source file does not break the test.
TEST_F(LoaderTest, QualityMessageIsAlwaysLogged) {
  Stop();
  Start({"-v"});
  txOptions(TX_OPT_QUALITY, 1);
  Bytes log = ReadBytes("debug.log");
  std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("[TL][TL.cpp:"), std::string::npos);
  EXPECT_NE(text.find("Set texture quality: 1"), std::string::npos);
}

// The steps share one bitmap and depend on their order: it goes from 24 to 32 bits and back, then
// to 8 and again to 24. The converters named tx..to.. change it in place, while txIntensity leaves
// it alone and returns a new bitmap to be freed separately.
TEST_F(LoaderTest, Converters) {
  pxBitmap b = Make(0, 2, 1, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(tx24to32(b), 0);
  EXPECT_EQ(b->bits, 32);
  EXPECT_EQ(Level(b), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  ASSERT_EQ(tx32to24(b), 0);
  EXPECT_EQ(b->subtype, TX_SUB_RGB24);
  EXPECT_EQ(Level(b), (Bytes{1, 2, 3, 4, 5, 6}));

  pxBitmap grey = txIntensity(b, 0);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->bits, 8);
  EXPECT_EQ(Level(grey), (Bytes{2, 5}));
  pxBitmap weighted = txIntensity(b, 1);
  ASSERT_NE(weighted, nullptr);
  // The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by their sum. The first
  // pixel gives 464 >> 8 = 1 and the second 1232 >> 8 = 4, where the plain means above are 2 and
  // 5.
  EXPECT_EQ(Level(weighted), (Bytes{(77 * 1 + 150 * 2 + 29 * 3) >> 8, (77 * 4 + 150 * 5 + 29 * 6) >> 8}));

  // The second argument selects the byte to keep: byte 2 of the pixels 1, 2, 3 and 4, 5, 6 leaves
  // 3 and 6. The bitmap is now 8 bits deep, which is why the next two calls are refused.
  ASSERT_EQ(tx24to8(b, 2), 0);
  EXPECT_EQ(b->subtype, TX_SUB_GREY8);
  EXPECT_EQ(Level(b), (Bytes{3, 6}));
  EXPECT_EQ(tx24to8(b, 0), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH);
  EXPECT_EQ(txIntensity(b, 0), nullptr);
  EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH);
  ASSERT_EQ(tx8to24(b), 0);
  EXPECT_EQ(Level(b), (Bytes{3, 3, 3, 6, 6, 6}));
  EXPECT_EQ(tx8to24(b), -1);
  EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH);
  // A null bitmap gives TX_ERR_FORMAT here, not the TX_ERR_NULL_BITMAP that txDup reports.
  EXPECT_EQ(txIntensity(nullptr, 0), nullptr);
  EXPECT_EQ(errPeekLastError(), TX_ERR_FORMAT);
  txFree(&b);
  txFree(&grey);
  txFree(&weighted);
}

TEST_F(LoaderTest, MemoryFunctionsServeRegisteredNames) {
  Bytes file = Tga(1, 1, 8, {42});
  txInit(txMemoryFunctions());
  // The name is only a key and no such file exists on disk. The loader must get the bytes through
  // the functions passed to txInit, and an unregistered name fails like a missing file.
  ASSERT_EQ(txMemoryAdd("mem.tga", file.data(), (int32_t)file.size()), 0);
  pxBitmap b = txLoad("mem.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->image[0][0], 42);
  txFree(&b);
  EXPECT_EQ(txLoad("other.tga"), nullptr);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOT_FOUND);
  txInit(nullptr);
}
