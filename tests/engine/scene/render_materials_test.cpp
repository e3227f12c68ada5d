// Materials and textures: loading and releasing a scene's textures, drawing before they
// are loaded, the environment pass, fog, texture scrolling, the frame-buffer texture,
// depth and glow copies, and the planar reflection.
#include "engine/scene/framebuffer.h"
#include "framework/base/error.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

class MaterialTest : public EngineGLTest {
 protected:
  void SetUp() override {
    EngineGLTest::SetUp();
    // Made anew for the test, since the textures written below go into it and LoadSceneTextures is
    // pointed at it.
    std::filesystem::create_directory("textures");
  }
  // Left half red, right half green.
  static void WriteHalves(const char* path) {
    WriteTexture(path, 16, [](int x, int) { return x < 8 ? Rgb{255, 0, 0} : Rgb{0, 255, 0}; });
  }
  // The white base colour leaves the texel colours unchanged, which is why the tests can compare
  // with exact red and green.
  static _3DK_MATERIAL& AddTextured(SceneBuilder& b, const char* name) {
    _3DK_MATERIAL& m = b.AddMaterial(Flat(1, 1, 1));
    m.textured = 1;
    _3DK_SetString(&m.texturename, name);
    return m;
  }
};

TEST_F(MaterialTest, TexturesLoadThroughTheCacheAndReleaseAgain) {
  WriteHalves("textures/halves.tga");
  SceneBuilder b;
  AddTextured(b, "halves.tga");
  b.AddObject("wall", Wall(-4, -2, 4, 2));
  _3DK_SCENE* scene = Keep(b);
  // The points x = -2 and x = 2 on a wall from -4 to 4 have u 0.25 and 0.75, the middle of the red
  // and the green half, far from the seam where filtering mixes the two.
  EXPECT_EQ(WallAt(Render(scene), -2, 0), (Rgb{255, 255, 255})) << "before loading no texture is bound";
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
  // Kept in a local because the release sets the material's field to 0, and the cache is asked
  // about the old handle afterwards.
  const uint32_t texture = scene->materials[0].texture;
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(scene->materials[0].texturebits, 24);
  const Frame frame = Render(scene);
  EXPECT_EQ(WallAt(frame, -2, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(WallAt(frame, 2, 0), (Rgb{0, 255, 0}));
  ReleaseSceneTextures(scene);
  EXPECT_EQ(scene->materials[0].texture, 0u);
  // The cache answers 0 bits for a handle it no longer holds, where the loaded texture had 24.
  EXPECT_EQ(TexCacheBits(texture), 0);
}

// Anisotropic filtering goes only on textures with mipmaps (mode 3 here), not on the
// single-level frame-buffer copy.
TEST_F(MaterialTest, AnisotropicFilteringGoesOnMipmappedTexturesOnly) {
  if (!glExtAnisotropic) GTEST_SKIP() << "the driver has no anisotropic filtering";
  WriteHalves("textures/halves.tga");
  SceneBuilder b;
  AddTextured(b, "halves.tga").magtype = 3;
  b.AddObject("mipmapped", Wall(-4, -2, 0, 2));
  AddTextured(b, _3DK_FRAMEBUFFER_TEXTURE);
  b.AddObject("copy", Wall(0, -2, 4, 2));
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
  Render(scene);
  GLfloat maximum = 0, mipmapped = 0, copy = 0;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  // Anisotropy is a parameter of the texture object, so each texture has to be bound before it is
  // queried.
  glBindTexture(GL_TEXTURE_2D, scene->materials[0].texture);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &mipmapped);
  glBindTexture(GL_TEXTURE_2D, scene->materials[1].texture);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &copy);
  EXPECT_EQ(mipmapped, maximum);
  // 1.0 is the value OpenGL gives a new texture, meaning no anisotropic filtering.
  EXPECT_EQ(copy, 1.0f);
  ReleaseSceneTextures(scene);
}

TEST_F(MaterialTest, MissingOrOverlongTextureFailsBeforeAnythingLoads) {
  WriteHalves("textures/halves.tga");
  // 250 characters, which become 259 once "textures/" stands in front.
  const std::string overlong(250, 'x');
  struct Case {
    const char* what;
    std::string missing;
    int32_t error;
  };
  for (const Case& c : {Case{"missing file", "absent.tga", SYS_ERR_NOT_FOUND}, Case{"path too long", overlong, SYS_ERR_RANGE}}) {
    SceneBuilder b;
    AddTextured(b, "halves.tga");
    b.AddObject("wall", Wall(-4, -2, 4, 2));
    // The bad name belongs to the second material, which comes after the wall and is used by no
    // object. The load must fail all the same, and it must do so before the good first texture is
    // taken into the cache.
    AddTextured(b, c.missing.c_str());
    _3DK_SCENE* scene = Keep(b);
    EXPECT_EQ(LoadSceneTextures(scene, "textures"), -1) << c.what;
    EXPECT_EQ(errPeekLastError(), c.error) << c.what;
    EXPECT_EQ(scene->materials[0].texture, 0u) << c.what;
    // The first cache slot is still free, so the good texture was not loaded and then dropped from
    // the material alone.
    EXPECT_TRUE(texCache[0].free) << c.what;
  }
}

TEST_F(MaterialTest, EnvironmentPassAddsOrBlendsItsColour) {
  // A plain white map gives the same value in whatever direction it is looked up, so the
  // environment colour and alpha alone decide the result.
  WriteTexture("textures/env.tga", 8, [](int, int) { return Rgb{255, 255, 255}; });
  struct Case {
    uint8_t envmap, alphaBlend;
    float alpha;
    Rgb expected;  // over a half-red wall, environment colour blue
  };
  // The wall alone is 0.5 red, or 128. Added, the blue pass leaves the red and gives 128, 0, 255.
  // Blended with alpha 0.5, the red is halved to 64 and the blue comes in at half strength, 128.
  for (const Case& c : {Case{0, 0, 1, {128, 0, 0}}, Case{1, 0, 1, {128, 0, 255}}, Case{1, 1, 0.5f, {64, 0, 128}}}) {
    SceneBuilder b;
    _3DK_MATERIAL& m = b.AddMaterial(Flat(0.5f, 0, 0));
    m.envmap = c.envmap;
    _3DK_SetString(&m.envmaptexture, "env.tga");
    m.envcolor = {0, 0, 1};
    m.envalpha = c.alpha;
    m.envalphablend = c.alphaBlend;
    b.AddObject("wall", Wall(-4, -2, 4, 2));
    _3DK_SCENE* scene = Keep(b);
    ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
    const Rgb seen = WallAt(Render(scene), 1, 0.5f);
    EXPECT_TRUE(Near(seen, c.expected, 2)) << int(c.envmap) << "/" << int(c.alphaBlend) << ": " << seen;
    ReleaseSceneTextures(scene);
  }
}

TEST_F(MaterialTest, FogMixesTheFogColourByDistance) {
  struct Case {
    uint8_t fog, mode;
    float density, start, end;
    Rgb expected;  // white wall at distance 10, green fog
  };
  const float exp2Density = std::sqrt(std::log(2.0f)) / 10;  // exp(-(d z)^2) = 0.5 at 10
  // Mode 0 is linear, with the wall's share (end - 10) / (end - start): an end of 5 is nearer than
  // the wall and clamps to 0, pure fog, while an end of 20 gives 0.5. Mode 1 is exp(-d z), and ln
  // 2 / 10 times 10 again gives 0.5. Half white and half green is 128, 255, 128.
  for (const Case& c : {Case{0, 0, 0, 0, 5, {255, 255, 255}}, Case{1, 0, 0, 0, 5, {0, 255, 0}},
                        Case{1, 0, 0, 0, 20, {128, 255, 128}}, Case{1, 1, std::log(2.0f) / 10, 0, 0, {128, 255, 128}},
                        Case{1, 2, exp2Density, 0, 0, {128, 255, 128}}}) {
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1));
    _3DK_OBJECT& o = b.AddObject("wall", Wall(-4, -2, 4, 2));
    o.fog = c.fog;
    o.fogmode = c.mode;
    // The order is density, start, end; the linear mode reads the last two, the exponential modes
    // the first.
    o.fogparam = {c.density, c.start, c.end};
    o.fogcolor = {0, 1, 0, 1};
    const Rgb seen = WallAt(Render(Keep(b)), 0, 0);
    EXPECT_TRUE(Near(seen, c.expected, 3)) << "fog " << int(c.fog) << " mode " << int(c.mode) << ": " << seen;
  }
}

TEST_F(MaterialTest, TextureScrollsWithTheSceneTime) {
  WriteHalves("textures/halves.tga");
  SceneBuilder b;
  AddTextured(b, "halves.tga");
  // The scroll is per millisecond: 0.0005 times 1000 is 0.5 in u. The point at u 0.25 then shows
  // the texel half a texture away, which is green whichever way the texture moves, since it
  // repeats.
  b.AddObject("wall", Wall(-4, -2, 4, 2)).texscroll = {0.0005f, 0, 0};
  _3DK_SCENE* scene = Keep(b);
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0);
  EXPECT_EQ(WallAt(Render(scene, 0), -2, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(WallAt(Render(scene, 1000), -2, 0), (Rgb{0, 255, 0}));  // half a texture further
  ReleaseSceneTextures(scene);
}

TEST_F(MaterialTest, FrameBufferTextureShowsTheCopiedFrame) {
  SceneBuilder first;
  first.AddMaterial(Flat(1, 0, 0));
  // At distance 10 the window shows about 7.7 units to either side and 5.8 up and down, so the two
  // walls, reaching 8 and 6, fill it completely.
  first.AddObject("left", Wall(-8, -6, 0, 6));
  first.AddMaterial(Flat(0, 1, 0));
  first.AddObject("right", Wall(0, -6, 8, 6));
  Render(Keep(first));
  CopyFrameToSlot(0);
  CopyFrameToSlot(_3DK_FRAMEBUFFER_SLOTS);  // out of range: ignored
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a 640 x 480 window copies only what exists";

  // A wall textured with the copy: u 0.1 to 0.7 of the 800-pixel-wide texture.
  Mesh mesh = Wall(-4, -2, 4, 2);
  // The wall's own coordinates are 0 or 1 and are squeezed into the copied part: u 0.1 to 0.7 is
  // column 80 to 560, short of the window's right edge at 640.
  for (_3DK_TEXTCOORD& uv : mesh.uvs) uv = {uv.u == 0 ? 0.1f : 0.7f, uv.v == 0 ? 0.1f : 0.5f};
  SceneBuilder second;
  AddTextured(second, _3DK_FRAMEBUFFER_TEXTURE);
  second.AddObject("screen", mesh);
  _3DK_SCENE* scene = Keep(second);
  ASSERT_EQ(LoadSceneTextures(scene, "textures"), 0) << "the frame-buffer name is not a file";
  EXPECT_EQ(scene->materials[0].texture, FrameBufferTexture(0));
  const Frame frame = Render(scene);
  EXPECT_EQ(WallAt(frame, -3, 0), (Rgb{255, 0, 0}));  // u 0.175: frame x 140
  EXPECT_EQ(WallAt(frame, 3, 0), (Rgb{0, 255, 0}));   // u 0.625: frame x 500

  // Beyond the window the texture keeps its first, cleared content.
  std::vector<uint8_t> texels(size_t(_3DK_FRAMEBUFFER_WIDTH) * _3DK_FRAMEBUFFER_HEIGHT * 4);
  glBindTexture(GL_TEXTURE_2D, FrameBufferTexture(0));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(texels[4 * (100 * _3DK_FRAMEBUFFER_WIDTH + 200)], 255) << "copied";
  // Column 700 lies beyond the 640 the window has. The green byte is tested because the right half
  // of the frame is green: a copy that had spread this far would show there.
  EXPECT_EQ(texels[4 * (100 * _3DK_FRAMEBUFFER_WIDTH + 700) + 1], 0) << "not copied";
  ReleaseSceneTextures(scene);
}

TEST_F(MaterialTest, DepthAndGlowCopiesTakeWhatExists) {
  SceneBuilder b;
  b.AddMaterial(Flat(0, 0, 1));
  b.AddObject("wall", Wall(-8, -6, 8, 6));
  Render(Keep(b));
  // The depth copy gives the slot's texture another size and format, so the colour copy further
  // down has to bring back both.
  CopyDepthToSlot(1);
  GLint width = 0, format = 0;
  glBindTexture(GL_TEXTURE_2D, FrameBufferTexture(1));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(width, _3DK_DEPTH_COPY_SIZE);
  // The driver may pick any sized depth format for the request, so four answers are accepted.
  EXPECT_TRUE(format == GL_DEPTH_COMPONENT || format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH_COMPONENT32 ||
              format == GL_DEPTH_COMPONENT16)
      << std::hex << format;
  CopyFrameToSlot(1);  // back to a colour copy
  // No bind stands before this query: it relies on the texture of slot 1 still being the bound
  // one.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, _3DK_FRAMEBUFFER_WIDTH);

  CopyFrameToGlow();
  // Sized for a glow texture of 8 x 8. glGetTexImage writes the whole level, so a larger glowsize
  // would need a larger buffer here.
  std::vector<uint8_t> glow(8 * 8 * 4);
  glBindTexture(GL_TEXTURE_2D, GlowTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, glow.data());
  // Bytes 0 to 3 of a texel are red, green, blue and alpha; the first texel must have the wall's
  // full blue and no red.
  EXPECT_EQ(glow[2], 255);
  EXPECT_EQ(glow[0], 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The glow copy takes glowsize x glowsize as glowsize is at the copy, whatever size the
// glow texture was made with.
TEST_F(MaterialTest, GlowCopyFollowsTheCurrentGlowSize) {
  SceneBuilder b;
  b.AddMaterial(Flat(0, 0, 1));
  b.AddObject("wall", Wall(-8, -6, 8, 6));
  Render(Keep(b));
  // The texture is made at 8 each time, so the three copies are of the same size, smaller and
  // larger than what exists.
  for (const int32_t size : {8, 4, 16}) {
    SCOPED_TRACE(size);
    sceneGLSettings.glowsize = 8;
    ASSERT_EQ(CreateGlowTexture(), 0);
    sceneGLSettings.glowsize = size;
    CopyFrameToGlow();
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, GlowTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // An assertion rather than an expectation: the buffer below is sized by the expected width,
    // and a larger texture would make glGetTexImage write past its end.
    ASSERT_EQ(width, size);
    std::vector<uint8_t> glow(size_t(size) * size * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, glow.data());
    // The wall fills the window, so a texel the copy did not reach would stand out by lacking
    // blue.
    for (size_t i = 0; i < glow.size(); i += 4) ASSERT_EQ(glow[i + 2], 255) << "texel " << i / 4;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(MaterialTest, ReflectionShowsTheMirrorImageThroughTheMirror) {
  SceneBuilder b;
  b.Camera(V(0, -10, 4), V(0, 0, 0));
  b.AddMaterial(Flat(0, 0, 0.5f)).blend = 1;  // see-through: added over the reflection
  b.AddObject("mirror", Floor(-5, -5, 5, 5));
  b.AddMaterial(Flat(1, 0, 0));
  b.AddObject("cube", Box(V(-1, -1, 1), V(1, 1, 3)));
  _3DK_SCENE* scene = Keep(b);
  glLoadIdentity();
  SceneClear();
  // The second argument is the mirror's object index, here the floor, and not its material.
  RenderSceneReflection(scene, 0, 0);
  const Frame frame = ReadFrame();
  GLdouble model[16], projection[16];
  GLint viewport[4];
  // The matrices are read after the drawing, so the points below are projected with whatever the
  // reflection pass leaves set; they match the picture only if that is the camera's view again.
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Gives the colour at the pixel a world point lands on. gluProject counts y from the bottom of
  // the window, as the rows of the frame do.
  const auto pixelOf = [&](double x, double y, double z) {
    GLdouble wx, wy, wz;
    gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
    return frame.At(static_cast<int32_t>(wx), static_cast<int32_t>(wy));
  };
  EXPECT_EQ(pixelOf(0, -1, 2), (Rgb{255, 0, 0})) << "the cube";
  // The mirror lies at z 0, so the cube's point (0, -1, 2) has its image at z -2. The line from
  // the eye (0, -10, 4) to that image crosses z 0 at y = -4, inside the mirror, which reaches to
  // -5. The red image plus the mirror's own 0.5 blue gives 255, 0, 128.
  EXPECT_TRUE(Near(pixelOf(0, -1, -2), Rgb{255, 0, 128}, 1)) << "its image under the mirror: " << pixelOf(0, -1, -2);
  EXPECT_TRUE(Near(pixelOf(4, -4, 0), Rgb{0, 0, 128}, 1)) << "the mirror alone";
  RenderSceneReflection(scene, 2, 0);  // no such mirror: nothing drawn
}

}  // namespace
