// The texture manager with a real GL context.
#include "framework/texture/TM.h"
#include "framework/window/glu_stub.h"
#include "framework/window/gl_stub.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_variants.h"

namespace {

// Reads the texture currently bound to GL_TEXTURE_2D, so call it straight after tmLoad, before
// anything else is bound. The width stays 0 if the query writes nothing.
GLint LevelWidth(int32_t level) {
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  return width;
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller loads the file.
void SaveFile(const std::string& name, const Bytes& data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

// Brackets each test with the texture manager inside the GL fixture: the base is set up first and
// torn down last, so tmDone runs before the base fixture's own teardown.
class TextureManagerTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_EQ(glu_stub(), 0);
    tmInit();
  }
  void TearDown() override {
    tmDone();
    GLTest::TearDown();
  }
};

TEST_F(TextureManagerTest, SameNameLoadsOnce) {
  WriteTga("a.tga", 8, 8);
  int32_t id = tmLoad("a.tga", TM_LINEAR);
  ASSERT_GT(id, 0);
  EXPECT_EQ(tmLoad("a.tga", TM_NEAREST), id);  // the mode of a later load is ignored
  tmNode_t* node = tmFind("a.tga");
  ASSERT_NE(node, nullptr);
  // Both loads count as references to the one node.
  EXPECT_EQ(node->refs, 2);
  EXPECT_EQ(node->filter, TM_LINEAR);
  EXPECT_TRUE(glIsTexture((GLuint)id));
  EXPECT_EQ(tmGetId("a.tga"), id);
  EXPECT_NE(Log().find("Load texture from cache: a.tga"), std::string::npos);
}

TEST_F(TextureManagerTest, FailedLoadLeavesNoNode) {
  EXPECT_EQ(tmLoad("late.tga", TM_LINEAR), -1);
  // Checked before tmFind, whose own miss replaces the last error.
  EXPECT_EQ(errPeekLastError(), TM_ERR_LOAD);
  EXPECT_EQ(tmFind("late.tga"), nullptr);
  EXPECT_EQ(errPeekLastError(), TM_ERR_UNKNOWN_NAME);
  EXPECT_NE(Log().find("texture loading error: 1"), std::string::npos);
  WriteTga("late.tga", 4, 4);
  // A failure is not remembered: once the file exists, the same name loads.
  EXPECT_GT(tmLoad("late.tga", TM_LINEAR), 0);
}

TEST_F(TextureManagerTest, MipmapsFromGluOrFromTheFile) {
  WriteTga("single.tga", 8, 8);
  ASSERT_GT(tmLoad("single.tga", TM_MIPMAP_LINEAR), 0);
  // Widths halve from 8 at level 0 to 4, 2 and 1, so level 3 is the last.
  EXPECT_EQ(LevelWidth(3), 1);  // GLU built the chain down to 1x1

  WriteDds("multi.dds", 8, 3);  // decoded: no DXT support declared
  ASSERT_GT(tmLoad("multi.dds", TM_MIPMAP_LINEAR), 0);
  GLint maxLevel = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  // The file's three levels are 8, 4 and 2 wide. The maximum level must stop at 2, or GL would
  // treat the missing 1x1 level as an incomplete mipmap chain.
  EXPECT_EQ(maxLevel, 2);
  EXPECT_EQ(LevelWidth(2), 2);
}

TEST_F(TextureManagerTest, CompressedBlocksUploadAsTheyAre) {
  txOptions(TX_GL_DXT1, 1);
  WriteDds("c.dds", 16, 5);
  ASSERT_GT(tmLoad("c.dds", TM_MIPMAP_LINEAR), 0);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, TX_GL_DXT1);
  // Five levels run 16, 8, 4, 2, 1, so the chain includes levels smaller than a 4x4 DXT block.
  EXPECT_EQ(LevelWidth(4), 1);
  EXPECT_EQ(Log().find("Texture upload error"), std::string::npos);
}

TEST_F(TextureManagerTest, ReloadUnloadAndUnknownNames) {
  pxBitmap b = txCreateDummy(0, 4, 4);
  int32_t first = tmLoadFromBitmap("mem", b, TM_LINEAR);
  ASSERT_GT(first, 0);
  EXPECT_EQ(tmGetBitmap("mem"), b);
  EXPECT_EQ(tmReloadFromBitmap("mem", b), 0);  // its own bitmap: re-uploaded, not freed
  EXPECT_EQ(b->width, 4);
  EXPECT_EQ(tmReload("mem"), 0);
  // The id is asked for again after the reloads, so the test does not depend on a reload keeping
  // the first one.
  int32_t id = tmGetId("mem");
  EXPECT_TRUE(glIsTexture((GLuint)id));
  EXPECT_EQ(tmBind("mem"), 0);
  EXPECT_EQ(tmUnload("mem"), 0);
  EXPECT_FALSE(glIsTexture((GLuint)id));
  // The unary plus turns each lambda into a plain function pointer; without it their types differ
  // and the list has no common element type.
  for (auto call : {+[] { return tmReload("mem"); }, +[] { return tmUnload("mem"); }, +[] { return tmBind("mem"); },
                    +[] { return tmGetId("mem"); }}) {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errPeekLastError(), TM_ERR_UNKNOWN_NAME);
  }
  EXPECT_EQ(tmReloadFromBitmap("mem", nullptr), -1);
  EXPECT_EQ(tmGetBitmap("mem"), nullptr);
}

}  // namespace

TEST_F(TextureManagerTest, PaletteSixteenBitAndGreyAlphaImagesUploadAsColour) {
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_RGB);  // GL takes R, G, B
  std::vector<ConversionCase> cases = ConversionCases();
  for (size_t i = 0; i < cases.size(); i++) {
    const ConversionCase& c = cases[i];
    // A separate name for each case keeps the cache from answering with an earlier case's texture.
    const std::string name = "case" + std::to_string(i) + ".img";
    SaveFile(name, c.file());
    ASSERT_GT(tmLoad(name.c_str(), TM_NEAREST), 0) << c.what << ": error " << errPeekLastError();
    GLenum format = c.bits == 8 ? GL_LUMINANCE : c.bits == 24 ? GL_RGB : GL_RGBA;
    Bytes pixels((size_t)(kWidth * kHeight * c.bits / 8));
    // The default alignment of 4 pads rows: three RGB pixels would take 12 bytes instead of 9,
    // shifting later rows and possibly overrunning the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    // The case is const and holds blue first, so a copy is swapped to match the red-first
    // readback.
    Bytes expected = c.bgr;
    txSwapRB(expected.data(), (int64_t)expected.size(), c.bits / 8);
    EXPECT_EQ(pixels, expected) << c.what;
  }
}

TEST_F(TextureManagerTest, LayoutsItCannotTakeAreRefusedClearly) {
  // 16-bit TGA pixels have no conversion: the load fails and names the layout.
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0x20, 1, 2, 3, 4, 5, 6, 7, 8};
  SaveFile("sixteen.tga", tga);
  EXPECT_EQ(tmLoad("sixteen.tga", TM_LINEAR), -1);
  // A refused image must leave no node, just like a missing file, or the name would still be found
  // after the failed load.
  EXPECT_EQ(tmFind("sixteen.tga"), nullptr);
  EXPECT_NE(Log().find("Unsupported layout (subtype -1, 16 bits): sixteen.tga"), std::string::npos);
}
