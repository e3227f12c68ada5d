// The runtime's texture cache with a real GL context and the runtime's GL units.
#include <algorithm>

#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_fixture.h"

namespace {

// Loads small files written on the spot through the texture cache, then checks the outcome in two
// places: the texCache table and what GL itself reports for the texture. SetUp brings up the GL
// unit, the GLU unit and the extension flags before it resets the cache, so a test's first load
// lands in texCache[0] and the tests can name entries by index. Queries go to whichever texture is
// bound, so a test binds the returned id first.
class TexCacheTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    InitGLUnit();
    InitGLUUnit();
    glInitExt();
    TexCacheReset();
  }
  void TearDown() override {
    DoneGLUUnit();
    GLTest::TearDown();
  }
  // Reads from the texture bound to GL_TEXTURE_2D; the answer stays 0 if GL rejects the query.
  static GLint BoundLevel(GLenum what, int32_t level = 0) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
    return value;
  }
};

TEST_F(TexCacheTest, RequestsShareOneTexturePerNameAndMode) {
  WriteTga("t.tga", 8, 8);
  uint32_t a = TexCacheLoad(ShortString("t.tga"), 3);
  uint32_t b = TexCacheLoad(ShortString("t.tga"), 3);
  uint32_t c = TexCacheLoad(ShortString("t.tga"), 1);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Both mode 3 loads count on entry 0, while mode 1 takes entry 1 with a texture of its own.
  EXPECT_EQ(texCache[0].reqs, 2);
  EXPECT_EQ(texCache[1].reqs, 1);
  EXPECT_EQ(TexCacheBits(a), 24);

  TexCacheRelease(a);
  EXPECT_TRUE(glIsTexture(a));
  EXPECT_EQ(TexCacheBits(a), 24);
  // The second release gives up the last of the two requests, and only then does the GL texture
  // go.
  TexCacheRelease(a);
  EXPECT_FALSE(glIsTexture(a));
  EXPECT_EQ(TexCacheBits(a), 0);
  EXPECT_TRUE(texCache[0].free);
  EXPECT_EQ(texCache[0].name.view(), "t.tga");  // kept until the entry is reused
}

TEST_F(TexCacheTest, ShrinksToTheCardsLimit) {
  WriteTga("big.tga", 2048, 512);
  int32_t saved = glMaxTextureSize;
  glMaxTextureSize = 1024;
  uint32_t id = TexCacheLoad(ShortString("big.tga"), 1);
  // Restored before the first assertion, since ASSERT_NE leaves the test and would carry the
  // lowered limit into later ones.
  glMaxTextureSize = saved;
  ASSERT_NE(id, 0u);
  glBindTexture(GL_TEXTURE_2D, id);
  // Only the side above the limit shrinks: 2048 becomes 1024, while 512 already fits.
  EXPECT_EQ(BoundLevel(GL_TEXTURE_WIDTH), 1024);
  EXPECT_EQ(BoundLevel(GL_TEXTURE_HEIGHT), 512);
  std::string log = Log();
  EXPECT_NE(log.find(" - scaling down big.tga"), std::string::npos);
  EXPECT_NE(log.find("   - 2048x512 -> 1024x512"), std::string::npos);
}

TEST_F(TexCacheTest, DxtBlocksPassThroughWhenTheCardTakesThem) {
  if (!glHasDXT1) GTEST_SKIP() << "the GL driver lists no DXT1 support";
  WriteDds("c.dds", 16, 5);
  uint32_t id = TexCacheLoad(ShortString("c.dds"), 3);
  ASSERT_NE(id, 0u);
  glBindTexture(GL_TEXTURE_2D, id);
  EXPECT_EQ(BoundLevel(GL_TEXTURE_INTERNAL_FORMAT), TX_GL_DXT1);
  // 16 halves to 8, 4, 2 and 1, so the five levels run from 0 to 4 and the last is one texel wide.
  EXPECT_EQ(BoundLevel(GL_TEXTURE_WIDTH, 4), 1);
  GLint maxLevel = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  EXPECT_EQ(maxLevel, 4);
}

TEST_F(TexCacheTest, TryLoadAnswersZeroAndLeavesTheTableAsItWas) {
  std::string why;
  EXPECT_EQ(TexCacheTryLoad(ShortString("absent.tga"), 3, &why), 0u);
  EXPECT_EQ(why, "Texture Loader Error");
  EXPECT_TRUE(texCache[0].free);
}

TEST_F(TexCacheTest, EvictedNameLoadsAnewWhileItsUsersKeepTheOldTexture) {
  WriteTga("t.tga", 8, 8);
  uint32_t old = TexCacheLoad(ShortString("t.tga"), 3);
  TexCacheEvict("t.tga");
  uint32_t fresh = TexCacheLoad(ShortString("t.tga"), 3);
  EXPECT_NE(fresh, old);
  // Eviction takes only the name out of use; the evicted texture still answers for its holders.
  EXPECT_EQ(TexCacheBits(old), 24);
  TexCacheEvictAll();
  EXPECT_NE(TexCacheLoad(ShortString("t.tga"), 3), fresh);
}

// The level-0 pixels of the texture as GL holds them, three bytes per pixel.
std::vector<uint8_t> TexturePixels(uint32_t id) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
  // GL pads packed rows to 4 bytes by default: a 3-pixel row of 9 bytes would take 12 and overrun
  // a buffer sized without padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST_F(TexCacheTest, RgbRowsOfAnyWidthArriveUnsheared) {
  // Row lengths of 747, 750, 753, 762, 768 and 771 bytes cover every remainder modulo 4.
  for (int32_t width : {249, 250, 251, 254, 256, 257}) {
    SCOPED_TRACE(width);
    const int32_t height = 3;
    pxBitmap b = txCreateDummy(0, width, height);
    // A pixel's three bytes are equal, so channel order cannot matter; neighbours differ by 7
    // modulo 256, so a shifted row shows.
    for (int32_t i = 0; i < b->imagesize[0]; i++) b->image[0][i] = uint8_t(i / 3 * 7);
    ASSERT_EQ(txSave(TX_FILTER_TGA, "odd.tga", b), 0);
    const uint32_t id = TexCacheLoad(ShortString("odd.tga"), 1);
    ASSERT_NE(id, 0u);
    const std::vector<uint8_t> seen = TexturePixels(id);
    ASSERT_EQ(seen.size(), size_t(b->imagesize[0]));
    const size_t firstDifference = size_t(std::mismatch(seen.begin(), seen.end(), b->image[0]).first - seen.begin());
    EXPECT_EQ(firstDifference, seen.size()) << "the first byte that differs";
    TexCacheRelease(id);
    txFree(&b);
    // Every width reuses the name odd.tga, so the cache must forget it before the next file is
    // loaded.
    TexCacheEvictAll();
  }
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the upload leaves the unpack alignment as it found it";
}

TEST_F(TexCacheTest, PalettePngIsExpandedThroughItsPalette) {
  const std::vector<png_color> palette = {{200, 10, 20}, {5, 180, 40}, {30, 60, 250}};
  const std::vector<uint8_t> indices = {0, 1, 2, 1, 2, 0};
  const std::vector<uint8_t> file = EncodePng(3, 2, 8, PNG_COLOR_TYPE_PALETTE, indices, palette);
  std::ofstream("pal.png", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const int32_t order = txOptions(TX_OPT_GET_COLOUR_ORDER, 0);
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_RGB);
  const uint32_t id = TexCacheLoad(ShortString("pal.png"), 1);
  // The colour order is a global option, put back before an assertion can end the test.
  txOptions(TX_OPT_COLOUR_ORDER, order);
  ASSERT_NE(id, 0u);
  std::vector<uint8_t> expected;
  for (uint8_t index : indices) expected.insert(expected.end(), {palette[index].red, palette[index].green, palette[index].blue});
  EXPECT_EQ(TexturePixels(id), expected);
  EXPECT_EQ(Log().find("unsupported layout"), std::string::npos);
}

TEST_F(TexCacheTest, MissingTextureIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(TexCacheLoad(ShortString("absent.tga"), 3), testing::ExitedWithCode(1), "");
}

}  // namespace
