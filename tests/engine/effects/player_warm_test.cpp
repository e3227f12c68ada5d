// Drawing a project ahead while it loads leaves no trace: the frame-buffer slots, the glow
// and screen textures, the scene records, the engine settings, the GL state and the run's
// random sequence are as they were.
#include <algorithm>

#include "runtime/random.h"
#include "tests/support/player_fixture.h"

namespace {

constexpr uint64_t kSeed = 1234;
const std::string kWholeWindow = R"("rect": {"width": 1024, "height": 768})";

// Width of level 0 of the texture (0 while it has no image).
GLint textureWidth(uint32_t texture) {
  GLint width = -1;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width;
}

// Whether every byte of level 0 of the RGB texture is zero.
bool blackImage(uint32_t texture) {
  const GLint width = textureWidth(texture);
  GLint height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(PlayerTest, WarmUpLeavesNoTrace) {
  SaveWall("wall");
  // Keys start at 0 and at 400: two frames drawn ahead.
  std::string lens = Op("camera-lens", "", 90);
  lens.replace(lens.find(R"("start": 0)"), 10, R"("start": 400)");
  VQX_Project* project = Load(ProjectJson(
      R"("wall")", "",
      {Op("clear", R"("colour": [0, 255, 0], "buffers": {"colour": 1, "depth": 1})", 1000), lens,
       Op("object-rotation", R"("object": 0, "axis": 2)", 45), Op("draw-scene", "", 0),
       Op("textured-overlay", R"("colour": [255, 255, 255], "texture": 1, "blend": 1)", 1000),
       Op("engine-copy", R"("slot": 3)", 0), Op("engine-copy", R"("slot": 255)", 0),
       Op("copy-frame", kWholeWindow + R"(, "texture": 0)", 1000), Op("noise", "", 1000)}));
  ASSERT_NE(project, nullptr);
  const _3DK_SCENE& scene = project->scenes[0];
  const float fov = scene.camerafov;
  const _3DK_VECTOR rotation = scene.objects[0].rotation;
  const _3DK_SETTINGS settings = sceneSettings;
  GLint viewport[4];
  glViewport(1, 2, 30, 40);
  glGetIntegerv(GL_VIEWPORT, viewport);
  ASSERT_EQ(textureWidth(FrameBufferTexture(3)), 0);
  ASSERT_EQ(textureWidth(GlowTexture()), 0);
  ASSERT_TRUE(blackImage(PlayerScreenTexture(0)));
  DemoRandomSeed(kSeed);
  const int32_t expected = DemoRandom(1 << 30);
  DemoRandomSeed(kSeed);

  EXPECT_EQ(PlayerWarmProject(project), 2);

  EXPECT_EQ(DemoRandom(1 << 30), expected) << "the run's random sequence moved";
  EXPECT_EQ(textureWidth(FrameBufferTexture(3)), 0) << "a slot never copied into has no image";
  EXPECT_EQ(textureWidth(GlowTexture()), 0);
  EXPECT_TRUE(blackImage(PlayerScreenTexture(0)));
  EXPECT_EQ(scene.camerafov, fov);
  EXPECT_EQ(scene.objects[0].rotation.z, rotation.z);
  EXPECT_EQ(sceneSettings.eye.x, settings.eye.x);
  EXPECT_EQ(sceneSettings.eye.y, settings.eye.y);
  GLint after[4];
  glGetIntegerv(GL_VIEWPORT, after);
  EXPECT_TRUE(std::equal(after, after + 4, viewport));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(PlayerTest, WarmUpOfAProjectWithoutOperatorsDrawsNothing) {
  VQX_Project* project = Load(ProjectJson("", "", {}));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(PlayerWarmProject(project), 0);
}

}  // namespace
