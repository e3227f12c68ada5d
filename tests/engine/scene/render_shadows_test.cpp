// Stencil shadows: the shadow volume of closed, open and degenerate meshes, the floor
// region a cube's shadow covers (computed here by casting rays), and the frame that
// starts from the identity modelview.
#include <array>

#include "engine/scene/frame.h"
#include "engine/scene/shadow.h"
#include "tests/support/render_fixture.h"

namespace {

using namespace render_fixture;

// Ray parameter where the ray enters the box, or -1 when it misses.
double BoxHit(const std::array<double, 3>& from, const std::array<double, 3>& dir) {
  const double lo[3] = {kCubeLo.x, kCubeLo.y, kCubeLo.z}, hi[3] = {kCubeHi.x, kCubeHi.y, kCubeHi.z};
  double near = 0, far = 1e30;
  for (int i = 0; i < 3; ++i) {
    if (dir[i] == 0) {
      if (from[i] < lo[i] || from[i] > hi[i]) return -1;
      continue;
    }
    double t0 = (lo[i] - from[i]) / dir[i], t1 = (hi[i] - from[i]) / dir[i];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
  }
  return near <= far ? near : -1;
}

enum class Seen { kOther, kLitFloor, kShadowedFloor };

// What the pixel centre of window pixel (x, y) sees: the floor in light, the floor in the
// cube's shadow, or something else (the cube, the background).
Seen Classify(double x, double y) {
  const double f = std::tan(M_PI / 6), aspect = 4.0 / 3.0;
  std::array<double, 3> fwd = {-kEye.x, -kEye.y, -kEye.z};
  const double fl = std::sqrt(fwd[0] * fwd[0] + fwd[1] * fwd[1] + fwd[2] * fwd[2]);
  for (double& c : fwd) c /= fl;
  std::array<double, 3> right = {fwd[1], -fwd[0], 0};  // fwd x (0, 0, 1)
  const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1]);
  for (double& c : right) c /= rl;
  const std::array<double, 3> up = {right[1] * fwd[2] - right[2] * fwd[1], right[2] * fwd[0] - right[0] * fwd[2],
                                    right[0] * fwd[1] - right[1] * fwd[0]};
  const double sx = ((x + 0.5) / 640 * 2 - 1) * f * aspect, sy = ((y + 0.5) / 480 * 2 - 1) * f;
  std::array<double, 3> dir;
  for (int i = 0; i < 3; ++i) dir[i] = fwd[i] + right[i] * sx + up[i] * sy;
  const std::array<double, 3> eye = {kEye.x, kEye.y, kEye.z};
  if (dir[2] >= 0) return Seen::kOther;
  const double t = -eye[2] / dir[2];
  const double px = eye[0] + t * dir[0], py = eye[1] + t * dir[1];
  if (std::abs(px) > kFloorHalf || std::abs(py) > kFloorHalf) return Seen::kOther;
  const double cube = BoxHit(eye, dir);
  if (cube >= 0 && cube < t) return Seen::kOther;
  const std::array<double, 3> toLight = {kLight.x - px, kLight.y - py, kLight.z};
  const double blocked = BoxHit({px, py, 0}, toLight);
  return blocked >= 0 && blocked <= 1 ? Seen::kShadowedFloor : Seen::kLitFloor;
}

// The class of the pixel when its neighbours two pixels away agree, kNone at edges.
Seen InteriorClass(int32_t x, int32_t y) {
  const Seen centre = Classify(x, y);
  for (int dy = -2; dy <= 2; dy += 2)
    for (int dx = -2; dx <= 2; dx += 2)
      if (Classify(x + dx, y + dy) != centre) return Seen::kOther;
  return centre;
}

class ShadowTest : public EngineGLTest {
 protected:
  static Frame Draw(_3DK_SCENE* scene, bool shadows, float time = 0) {
    SceneFrameOptions options;
    options.shadows = shadows;
    DrawSceneFrame(scene, time, options);
    return ReadFrame();
  }
  static Frame EyeLightFrame(_3DK_SCENE* scene) {
    glLoadIdentity();
    SceneClear();
    RenderSceneEyeLights(scene, 0);
    return ReadFrame();
  }
};

TEST_F(ShadowTest, WindowsHaveEightStencilBits) {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
}

TEST_F(ShadowTest, ShadowKeepsTheEyeLightPictureExactlyWhereTheCubeShadowsTheFloor) {
  SceneBuilder b = ShadowScene();
  _3DK_SCENE* scene = Keep(b);
  const Frame shadowed = Draw(scene, true);
  const Frame lit = Draw(scene, false);
  const Frame eyeLight = EyeLightFrame(scene);
  int32_t shadowPixels = 0, litPixels = 0, wrong = 0;
  for (int32_t y = 2; y < kHeight - 2; ++y) {
    for (int32_t x = 2; x < kWidth - 2; ++x) {
      const Seen what = InteriorClass(x, y);
      if (what == Seen::kOther) continue;
      const bool inShadow = what == Seen::kShadowedFloor;
      const Rgb expected = inShadow ? eyeLight.At(x, y) : lit.At(x, y);
      if (!Near(shadowed.At(x, y), expected, 1) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << (inShadow ? " in shadow: " : " in light: ")
                      << shadowed.At(x, y) << " instead of " << expected;
      if (inShadow) {
        ++shadowPixels;
        EXPECT_LT(eyeLight.At(x, y).r + 10, lit.At(x, y).r) << "the eye-light picture is the darker one";
      } else {
        ++litPixels;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(shadowPixels, 1000);
  EXPECT_GT(litPixels, 10000);
}

TEST_F(ShadowTest, NothingChangesWithoutACaster) {
  struct Case {
    const char* what;
    uint8_t castshadow, visible;
  };
  for (const Case& c : {Case{"castshadow off", 0, 1}, Case{"cube invisible", 1, 0}}) {
    SceneBuilder b = ShadowScene();
    _3DK_SCENE* scene = Keep(b);
    scene->objects[1].castshadow = c.castshadow;
    scene->objects[1].visible = c.visible;
    EXPECT_TRUE(Draw(scene, true) == Draw(scene, false)) << c.what;
  }
}

TEST_F(ShadowTest, VolumeHasOneQuadPerSilhouetteEdge) {
  struct Case {
    const char* what;
    Mesh mesh;
    _3DK_VECTOR light;
    int32_t quads;
  };
  Mesh withDegenerate = Floor(-1, -1, 1, 1);
  withDegenerate.faces.push_back({0, 1, 1});
  const Case cases[] = {
      {"closed box lit from above", Box(V(-1, -1, -1), V(1, 1, 1)), V(0, 0, 10), 4},
      {"closed box lit from a corner", Box(V(-1, -1, -1), V(1, 1, 1)), V(10, 10, 10), 6},
      {"open quad: its border edges", Floor(-1, -1, 1, 1), V(0, 0, 10), 4},
      {"quad with a degenerate face", withDegenerate, V(0, 0, 10), 4},
      {"quad lit from below", Floor(-1, -1, 1, 1), V(0, 0, -10), 0},
  };
  for (const Case& c : cases) {
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1));
    b.AddObject("caster", c.mesh).castshadow = 1;
    _3DK_SCENE* scene = Keep(b);
    EXPECT_EQ(BuildShadowVolume(scene, 0, c.light, V(0, 0, 0)), c.quads) << c.what;
    EXPECT_EQ(scene->volumequads, c.quads) << c.what;
    const _3DK_OBJECT& o = scene->objects[0];
    if (o.facecount == 3) {
      EXPECT_EQ(o.lightvisible[2], 0) << "a degenerate face never faces the light";
      EXPECT_EQ(o.contour[6] + o.contour[7] + o.contour[8], 0);
    }
  }
}

TEST_F(ShadowTest, QuadsRunFromTheEdgeAwayFromTheLight) {
  SceneBuilder b;
  b.AddMaterial(Flat(1, 1, 1));
  b.AddObject("caster", Floor(-1, -1, 1, 1)).castshadow = 1;
  _3DK_SCENE* scene = Keep(b);
  const _3DK_VECTOR light = V(-1, -1, 1);  // one unit above the first corner
  ASSERT_EQ(BuildShadowVolume(scene, 0, light, V(0, 0, 0)), 4);
  const _3DK_VECTOR* quad = scene->volume;  // A, A', B', B of edge (0, 1) of face 0
  EXPECT_FLOAT_EQ(quad[0].z, 0);
  EXPECT_FLOAT_EQ(quad[1].x, -1);
  EXPECT_FLOAT_EQ(quad[1].z, -1000);  // distance 1 from the light becomes 1001
  EXPECT_FLOAT_EQ(quad[3].x, 1);
  EXPECT_FLOAT_EQ(quad[2].x, 1 + 2 * 1000);
  // An offset moves the caster before the volume is built.
  ASSERT_EQ(BuildShadowVolume(scene, 0, light, V(0, 0, 5)), 0) << "the quad now lies above the light";
}

TEST_F(ShadowTest, AFrameDrawnOnItsOwnMatchesTheSameFrameInContinuousPlay) {
  SceneBuilder b = ShadowScene();
  b.CameraTrack({{0, 6, -12, 9}, {1000, -6, -12, 7}}, {{0, 0, 0, 0}, {1000, 0, 0, 1}});
  _3DK_SCENE* scene = Keep(b);
  const Frame alone = Draw(scene, true, 500);
  for (float time : {0.0f, 250.0f}) Draw(scene, true, time);
  EXPECT_TRUE(Draw(scene, true, 500) == alone);
}

}  // namespace
