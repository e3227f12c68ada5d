// Imported models drawn by the engine: the scene that velmora-scene import writes loads
// with its textures and shows the model where its camera looks, at the key times of the
// model's own camera and node animation.
#include <algorithm>

#include "engine/scene/file.h"
#include "tests/support/import_fixture.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

class ImportRenderTest : public EngineGLTest {
 protected:
  // Imports the model, loads the scene and its textures.
  _3DK_SCENE* ImportAndLoad(const std::string& model, const std::string& switches = "") {
    const import_fixture::ToolRun run = import_fixture::Tool("import " + model + " out.3dk " + switches);
    EXPECT_EQ(run.status, 0) << run.err;
    scenes_.emplace_back();
    _3DK_SCENE* scene = &scenes_.back();
    EngineError error;
    EXPECT_EQ(LoadScene(scene, "out.3dk", &error), 0) << error.what;
    EXPECT_EQ(LoadSceneTextures(scene, "textures"), 0);
    return scene;
  }
  static Frame Draw(_3DK_SCENE* scene, float time) {
    DrawSceneFrame(scene, time, SceneFrameOptions{});
    return ReadFrame();
  }
  static bool Reddish(const Rgb& c) { return c.r > 60 && c.r > 2 * c.g && c.r > 2 * c.b; }
  static bool Black(const Rgb& c) { return c.r < 8 && c.g < 8 && c.b < 8; }
  // The quarter of the orientation picture whose colour the pixel shows, or -1.
  static int Quarter(const Rgb& c) {
    if (c.r > 2 * c.g && c.r > 2 * c.b) return 0;
    if (c.g > 2 * c.r && c.g > 2 * c.b) return 1;
    if (c.b > 2 * c.r && c.b > 2 * c.g) return 2;
    const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
    return low > 60 && low * 3 > high * 2 ? 3 : -1;
  }
};

TEST_F(ImportRenderTest, ObjBoxStaysInViewAroundTheOrbitWithItsTexture) {
  import_fixture::WriteTwoMaterialObj("box");
  import_fixture::WriteTga("checker.tga", 4, 230, 20, 20);
  _3DK_SCENE* scene = ImportAndLoad("box.obj");
  ASSERT_NE(scene->materials[0].texture + scene->materials[1].texture, 0u) << "the texture loaded";
  // The orbit starts in front (the red front face at the centre of the picture) and
  // goes round in 16 s; the red top, lit from above, stays in view all the way.
  const Frame start = Draw(scene, 0);
  EXPECT_TRUE(Reddish(start.At(kWidth / 2, kHeight / 2))) << start.At(kWidth / 2, kHeight / 2);
  for (float time : {0.0f, 4000.0f, 8000.0f, 12000.0f}) {
    const Frame frame = Draw(scene, time);
    int32_t red = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) red += Reddish(frame.At(x, y));
    EXPECT_GT(red, kWidth * kHeight / 100) << time;
    EXPECT_TRUE(Black(frame.At(2, 2))) << time << ": " << frame.At(2, 2);
    EXPECT_TRUE(Black(frame.At(kWidth - 3, kHeight - 3))) << time << ": " << frame.At(kWidth - 3, kHeight - 3);
  }
}

// A quad facing the orbit camera's first position, its picture split into four coloured
// quarters: each quarter must show where the picture has it, whatever the model's format,
// the picture's width or its layout (palette indices too), copied or converted to TWX.
TEST_F(ImportRenderTest, PicturesArriveUprightUnshearedAndInColour) {
  const struct {
    const char* format;
    int32_t width, height;
    bool palette;
    const char* switches;
  } cases[] = {{"obj", 64, 64, false, ""},  {"gltf", 64, 64, false, ""}, {"obj", 249, 32, false, ""},
               {"gltf", 250, 16, false, ""}, {"obj", 251, 8, false, ""},  {"obj", 257, 20, false, ""},
               {"obj", 32, 32, true, ""},    {"gltf", 16, 16, true, ""},  {"obj", 32, 32, true, "--twx"},
               {"gltf", 64, 64, false, "--twx"}};
  // Quarter centres of the quad in the picture (GL rows from the bottom), in quarter order.
  const std::pair<int32_t, int32_t> centres[] = {{260, 300}, {380, 300}, {260, 180}, {380, 180}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "quad" + std::to_string(++n), picture = "pic" + std::to_string(n) + ".png";
    SCOPED_TRACE(name + " " + c.format + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.palette ? " palette " : " ") + c.switches);
    import_fixture::WriteQuartersPng(picture, c.width, c.height, c.palette);
    const std::string model = name + "." + c.format;
    if (std::string(c.format) == "obj") import_fixture::WriteTexturedQuadObj(name, picture);
    else import_fixture::WriteTexturedQuadGltf(model, picture);
    _3DK_SCENE* scene = ImportAndLoad(model, c.switches);
    ASSERT_NE(scene->materials[0].texture, 0u);
    const Frame frame = Draw(scene, 0);
    for (int q = 0; q < 4; ++q) {
      const Rgb seen = frame.At(centres[q].first, centres[q].second);
      EXPECT_EQ(Quarter(seen), q) << "quarter " << q << " shows " << seen;
    }
  }
}

TEST_F(ImportRenderTest, GltfCameraAndNodeKeysMoveThePicture) {
  import_fixture::WriteAnimatedGltf("anim.gltf");
  _3DK_SCENE* scene = ImportAndLoad("anim.gltf");
  // At distance 10 with the file's 0.8-radian vertical angle on 480 rows.
  const double unit = 240 / (10 * std::tan(0.4));
  const auto pixel = [unit](double x, double z) {
    return std::pair<int32_t, int32_t>(int32_t(320 + x * unit), int32_t(240 + z * unit));
  };
  // At 0 s the quad (side 2) is centred on the target; at 1 s the camera has moved 1 to
  // the right and the quad 2 to the right and 1 up, so it lies right of and above the
  // target, and the target itself is only just on its corner.
  const struct {
    float time;
    double x, z;
    bool quad;
  } cases[] = {{0, 0, 0, true},    {0, 0.5, 0.5, true},       {0, -1.5, 0, false},    {0, 0, 1.5, false},
               {1000, 1, 1, true}, {1000, -0.5, -0.5, false}, {1000, 1.5, 0.5, true}, {1000, 2.5, 1, false}};
  for (const auto& c : cases) {
    const Frame frame = Draw(scene, c.time);
    const auto [x, y] = pixel(c.x, c.z);
    const Rgb seen = frame.At(x, y);
    EXPECT_EQ(Reddish(seen), c.quad) << "time " << c.time << " at (" << c.x << ", " << c.z << "): " << seen;
    if (!c.quad) {
      EXPECT_TRUE(Black(seen)) << "time " << c.time << " at (" << c.x << ", " << c.z << "): " << seen;
    }
  }
}

// A glTF quad whose picture is its emissive texture over a black base colour: the picture
// glows at its own colours, unlit, each quarter where the picture has it.
TEST_F(ImportRenderTest, AnEmissiveTextureWithoutColourTextureGlows) {
  import_fixture::WriteQuartersPng("glow.png", 64, 64, false);
  import_fixture::WriteTexturedQuadGltf("glow.gltf", "glow.png", true);
  _3DK_SCENE* scene = ImportAndLoad("glow.gltf");
  ASSERT_NE(scene->materials[0].texture, 0u);
  const Frame frame = Draw(scene, 0);
  const std::pair<int32_t, int32_t> centres[] = {{260, 300}, {380, 300}, {260, 180}, {380, 180}};
  for (int q = 0; q < 4; ++q) {
    const Rgb seen = frame.At(centres[q].first, centres[q].second);
    const uint8_t* want = import_fixture::kQuarters.rgb[q];
    EXPECT_TRUE(Near(seen, Rgb{want[0], want[1], want[2]}, 12)) << "quarter " << q << " shows " << seen;
  }
}

// A quad whose left corners are red and right corners blue, in OBJ (colours after the
// position) and PLY (byte colours): the colours reach the picture, lit.
TEST_F(ImportRenderTest, VertexColoursAreDrawn) {
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"colours.obj",
       "v -1 -1 0 1 0 0\nv 1 -1 0 0 0 1\nv 1 1 0 0 0 1\nv -1 1 0 1 0 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n"},
      {"colours.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
       "property list uchar int vertex_indices\nend_header\n"
       "-1 -1 0 255 0 0\n1 -1 0 0 0 255\n1 1 0 0 0 255\n-1 1 0 255 0 0\n4 0 1 2 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteText(c.file, c.text);
    _3DK_SCENE* scene = ImportAndLoad(c.file);
    ASSERT_TRUE(scene->objects[0].hascolors);
    const Frame frame = Draw(scene, 0);
    const Rgb left = frame.At(250, 240), right = frame.At(390, 240);
    EXPECT_TRUE(left.r > 60 && left.r > 2 * left.b && left.r > 2 * left.g) << "left: " << left;
    EXPECT_TRUE(right.b > 60 && right.b > 2 * right.r && right.b > 2 * right.g) << "right: " << right;
  }
}

// A bar that turns a quarter and grows by half in one second, seen by a still camera:
// where the bar is red and where the background shows, at the start, halfway and the end.
TEST_F(ImportRenderTest, NodeRotationAndScaleKeysTurnAndGrowTheObject) {
  import_fixture::WriteTurningBarGltf("bar.gltf");
  _3DK_SCENE* scene = ImportAndLoad("bar.gltf");
  const double unit = 240 / (10 * std::tan(0.4));
  const double d = std::sqrt(0.5);
  const struct {
    float time;
    double x, y;  // in the file's units, x right and y up
    bool bar;
  } cases[] = {{0, 1.5, 0, true},        {0, -1.8, 0, true},       {0, 0, 1, false},         {0, 2.5, 0, false},
               {500, 1.8 * d, 1.8 * d, true}, {500, 1.5, 0, false}, {500, -1.8 * d, 1.8 * d, false},
               {1000, 0, 2.5, true},     {1000, 0, -2.5, true},    {1000, 1.5, 0, false},    {1000, 0, 3.3, false}};
  for (const auto& c : cases) {
    const Frame frame = Draw(scene, c.time);
    const Rgb seen = frame.At(int32_t(320 + c.x * unit), int32_t(240 + c.y * unit));
    EXPECT_EQ(Reddish(seen), c.bar) << "time " << c.time << " at (" << c.x << ", " << c.y << "): " << seen;
    if (!c.bar) {
      EXPECT_TRUE(Black(seen)) << "time " << c.time << " at (" << c.x << ", " << c.y << "): " << seen;
    }
  }
}

}  // namespace
