// Light flares: the visibility test (covered, visible, outside and at the edge of the
// window), hiding the flare objects from the lit passes, and the flare sprites.
#include "engine/scene/framebuffer.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

constexpr _3DK_RGB kFlareColour = {1, 0.5f, 0.25f};

// A flare object (a small wall of its own, hidden by the test) at the pivot.
void AddFlare(SceneBuilder& b, _3DK_VECTOR pivot) {
  _3DK_MATERIAL& m = b.AddMaterial(Flat(kFlareColour.r, kFlareColour.g, kFlareColour.b));
  m.flaresize = 0.5f;
  const float h = 0.2f;
  _3DK_OBJECT& o =
      b.AddObject("flare", Box(V(pivot.x - h, pivot.y - h, pivot.z - h), V(pivot.x + h, pivot.y + h, pivot.z + h)));
  o.pivot = pivot;
}

bool NearColour(const _3DK_RGB& a, const _3DK_RGB& b) {
  const float step = 1.5f / 255;
  return std::abs(a.r - b.r) <= step && std::abs(a.g - b.g) <= step && std::abs(a.b - b.b) <= step;
}

class FlareTest : public EngineGLTest {
 protected:
  static void Measure(_3DK_SCENE* scene) {
    glLoadIdentity();
    SceneClear();
    TestFlares(scene, 0);
  }
};

TEST_F(FlareTest, MeasuresTheColourThatSurvivesTheSilhouettes) {
  struct Case {
    const char* what;
    _3DK_VECTOR pivot;
    bool coveredByWall;
    _3DK_RGB expected;
  };
  const float leftEdge = (0.5f - 320) / (240 / (10 * std::tan(float(M_PI) / 6)));  // projects to x = 0.5
  const Case cases[] = {
      {"visible", V(2, 0, 1), false, kFlareColour},
      {"behind a nearer object", V(2, 0, 1), true, {0, 0, 0}},
      {"outside the window", V(20, 0, 0), false, {0, 0, 0}},
      {"behind the camera", V(0, -20, 0), false, {0, 0, 0}},
      {"at the window's edge, read clamped", V(leftEdge, 0, 0), false, kFlareColour},
  };
  for (const Case& c : cases) {
    SceneBuilder b;
    b.AddMaterial(Flat(0.3f, 0.3f, 0.3f));
    b.AddObject("wall", Wall(1, 0, 3, 2, c.coveredByWall ? -2.0f : 5.0f));
    AddFlare(b, c.pivot);
    _3DK_SCENE* scene = Keep(b);
    Measure(scene);
    const _3DK_RGB& seen = scene->objects[1].flarecolor;
    EXPECT_TRUE(NearColour(seen, c.expected)) << c.what << ": " << seen.r << ", " << seen.g << ", " << seen.b;
    EXPECT_EQ(scene->objects[1].visible, 0) << c.what;
  }
}

// Only objects whose flaresize is 0 hide flares (a negative size is neither a flare nor
// an occluder), and the points are measured in their ambient colour even when the last
// render left lighting on.
TEST_F(FlareTest, OccludersAreObjectsOfFlareSizeZeroAndLightingDoesNotColourThePoints) {
  struct Case {
    const char* what;
    float wallFlareSize;
    bool lightingLeftOn;
    _3DK_RGB expected;
  };
  const Case cases[] = {
      {"flaresize 0 covers", 0, false, {0, 0, 0}},
      {"negative flaresize does not cover", -1, false, kFlareColour},
      {"lighting left on", -1, true, kFlareColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneBuilder b;
    b.AddMaterial(Flat(0.3f, 0.3f, 0.3f)).flaresize = c.wallFlareSize;
    b.AddObject("wall", Wall(1, 0, 3, 2, -2));
    AddFlare(b, V(2, 0, 1));
    _3DK_SCENE* scene = Keep(b);
    const GLfloat dark[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, dark);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dark);
    if (c.lightingLeftOn) glEnable(GL_LIGHTING);
    Measure(scene);
    glDisable(GL_LIGHTING);
    const _3DK_RGB& seen = scene->objects[1].flarecolor;
    EXPECT_TRUE(NearColour(seen, c.expected)) << seen.r << ", " << seen.g << ", " << seen.b;
  }
}

// Seen from the side (sprite axes are undefined for a view along y): the flare at y 2,
// z 1 lands 2 right and 1 up of the centre.
TEST_F(FlareTest, FlaresStayHiddenFromTheLitPassesAndDrawAsSprites) {
  SceneBuilder b;
  b.Camera(V(10, 0, 0), V(0, 0, 0));
  b.AddMaterial(Flat(0.3f, 0.3f, 0.3f));
  b.AddObject("wall", Wall(-6, -4, -3, 4, 5));
  AddFlare(b, V(0, 2, 1));
  _3DK_SCENE* scene = Keep(b);
  Measure(scene);
  glLoadIdentity();
  SceneClear();
  RenderScene(scene, 0);
  Frame frame = ReadFrame();
  const auto [x, y] = ViewPixel(2, 1);
  EXPECT_EQ(frame.At(x, y), (Rgb{0, 0, 0})) << "the flare's own mesh is not drawn";
  DrawFlares(scene, 0);
  frame = ReadFrame();
  EXPECT_TRUE(Near(frame.At(x, y), Rgb{255, 128, 64}, 1)) << frame.At(x, y);
  const auto [ex, ey] = ViewPixel(2.3f, 1);  // inside the sprite's diamond (half diagonal 0.5)
  EXPECT_TRUE(Near(frame.At(ex, ey), Rgb{255, 128, 64}, 1)) << frame.At(ex, ey);
  const auto [ox, oy] = ViewPixel(2.6f, 1);
  EXPECT_EQ(frame.At(ox, oy), (Rgb{0, 0, 0}));
}

TEST_F(FlareTest, CoveredFlareAddsNothing) {
  SceneBuilder b;
  b.AddMaterial(Flat(0.3f, 0.3f, 0.3f));
  b.AddObject("wall", Wall(1, 0, 3, 2, -2));
  AddFlare(b, V(2, 0, 1));
  _3DK_SCENE* scene = Keep(b);
  Measure(scene);
  glLoadIdentity();
  SceneClear();
  RenderScene(scene, 0);
  const Frame before = ReadFrame();
  DrawFlares(scene, 0);
  EXPECT_TRUE(ReadFrame() == before);
}

}  // namespace
