// Stencil shadows: the shadow volume of closed, open and degenerate meshes, the floor
// region a cube's shadow covers (computed here by casting rays) from cameras outside and
// inside the cube's shadow volume, the choice between counting in front of and behind the
// scene's depth, and the frame that starts from the identity modelview.
#include <array>
#include <cmath>

#include "engine/scene/frame.h"
#include "engine/scene/placement.h"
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

bool Same(_3DK_VECTOR a, _3DK_VECTOR b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

enum class Seen { kOther, kLitFloor, kShadowedFloor };

struct View {
  _3DK_VECTOR eye, target;
};
constexpr View kSceneView = {kEye, {0, 0, 0}};

// True when the point lies in the cube's shadow volume (the cube hides the light from it).
bool InShadowVolume(_3DK_VECTOR p) {
  const double blocked = BoxHit({p.x, p.y, p.z}, {kLight.x - p.x, kLight.y - p.y, kLight.z - p.z});
  return blocked >= 0 && blocked <= 1;
}

// What the pixel centre of window pixel (x, y) sees from the view: the floor in light, the
// floor in the cube's shadow, or something else (the cube, the background, the floor
// nearer than the near plane).
Seen Classify(const View& view, double x, double y) {
  const double f = std::tan(M_PI / 6), aspect = 4.0 / 3.0;
  const _3DK_VECTOR& e = view.eye;
  std::array<double, 3> fwd = {view.target.x - e.x, view.target.y - e.y, view.target.z - e.z};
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
  const std::array<double, 3> eye = {e.x, e.y, e.z};
  if (dir[2] >= 0) return Seen::kOther;
  const double t = -eye[2] / dir[2];
  if (t < 1.01) return Seen::kOther;  // the near plane lies one unit ahead
  const double px = eye[0] + t * dir[0], py = eye[1] + t * dir[1];
  if (std::abs(px) > kFloorHalf || std::abs(py) > kFloorHalf) return Seen::kOther;
  const double cube = BoxHit(eye, dir);
  if (cube >= 0 && cube < t) return Seen::kOther;
  return InShadowVolume({float(px), float(py), 0}) ? Seen::kShadowedFloor : Seen::kLitFloor;
}

// The class of the pixel when its neighbours two pixels away agree, kNone at edges.
Seen InteriorClass(const View& view, int32_t x, int32_t y) {
  const Seen centre = Classify(view, x, y);
  for (int dy = -2; dy <= 2; dy += 2)
    for (int dx = -2; dx <= 2; dx += 2)
      if (Classify(view, x + dx, y + dy) != centre) return Seen::kOther;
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
  // Every floor pixel away from an edge shows the eye-light picture where the cube
  // shadows it and the lit picture elsewhere; enough of both are in view.
  static void ExpectShadowedFloor(_3DK_SCENE* scene, const View& view) {
    const Frame lit = Draw(scene, false);
    const Frame eyeLight = EyeLightFrame(scene);
    const Frame shadowed = Draw(scene, true);
    int32_t shadowPixels = 0, litPixels = 0, wrong = 0, bright = 0;
    for (int32_t y = 2; y < kHeight - 2; ++y) {
      for (int32_t x = 2; x < kWidth - 2; ++x) {
        const Seen what = InteriorClass(view, x, y);
        if (what == Seen::kOther) continue;
        const bool inShadow = what == Seen::kShadowedFloor;
        const Rgb expected = inShadow ? eyeLight.At(x, y) : lit.At(x, y);
        if (!Near(shadowed.At(x, y), expected, 1) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << (inShadow ? " in shadow: " : " in light: ")
                        << shadowed.At(x, y) << " instead of " << expected;
        if (inShadow) {
          ++shadowPixels;
          bright += eyeLight.At(x, y).r + 10 >= lit.At(x, y).r;
        } else {
          ++litPixels;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(bright, 0) << "the eye-light picture is the darker one";
    EXPECT_GT(shadowPixels, 1000);
    EXPECT_GT(litPixels, 10000);
  }
};

TEST_F(ShadowTest, WindowsHaveEightStencilBits) {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
}

TEST_F(ShadowTest, ShadowKeepsTheEyeLightPictureExactlyWhereTheCubeShadowsTheFloor) {
  SceneBuilder b = ShadowScene();
  ExpectShadowedFloor(Keep(b), kSceneView);
}

// The same cube and floor seen from a camera inside the cube's shadow volume (below the
// cube, where the floor around it lies in the shadow) and from just outside it: every
// floor pixel is shadowed or lit as the rays say, in both.
TEST_F(ShadowTest, ShadowsStayRightWithTheCameraInsideTheVolume) {
  struct Case {
    const char* what;
    View view;
    bool eyeInVolume;
    ShadowCount count;
  };
  const _3DK_VECTOR shadowEdge = V(-1.6f, 1.2f, 0);
  const Case cases[] = {
      {"camera inside the volume", {V(-0.3f, 0.2f, 0.6f), shadowEdge}, true, ShadowCount::kDepthFail},
      {"camera just outside it", {V(0.6f, 1.9f, 0.6f), shadowEdge}, false, ShadowCount::kDepthFail},
      {"camera far from it", kSceneView, false, ShadowCount::kDepthPass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(InShadowVolume(c.view.eye), c.eyeInVolume);
    SceneBuilder b = ShadowScene();
    b.Camera(c.view.eye, c.view.target);
    _3DK_SCENE* scene = Keep(b);
    ExpectShadowedFloor(scene, c.view);
    EXPECT_EQ(ChooseShadowCount(scene, 1, kLight, V(0, 0, 0)), c.count) << "with the camera of the last frame";
  }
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

TEST_F(ShadowTest, ClosedVolumeAddsFrontAndBackCapsOfTheLitFaces) {
  struct Case {
    const char* what;
    _3DK_VECTOR light, offset;
    int32_t sides, litFaces;
  };
  const Case cases[] = {
      {"lit from above", V(0, 0, 10), V(0, 0, 0), 4, 2},
      {"lit from a corner", V(10, 10, 10), V(0, 0, 0), 6, 6},
      {"moved by its track", V(1, 2, 13), V(1, 2, 3), 4, 2},
  };
  for (const Case& c : cases) {
    SceneBuilder b;
    b.AddMaterial(Flat(1, 1, 1));
    b.AddObject("caster", Box(V(-1, -1, -1), V(1, 1, 1))).castshadow = 1;
    _3DK_SCENE* scene = Keep(b);
    const _3DK_OBJECT& o = scene->objects[0];
    ShadowCaps caps;
    ASSERT_EQ(BuildShadowVolume(scene, 0, c.light, c.offset, &caps), c.sides) << c.what;
    ASSERT_NE(caps.indices, nullptr) << c.what;
    EXPECT_EQ(caps.vertices, o.vertexcount) << c.what;
    ASSERT_EQ(caps.triangles, c.litFaces) << c.what;
    const _3DK_VECTOR* front = scene->volume + 4 * c.sides;
    const _3DK_VECTOR* back = front + o.vertexcount;
    for (int32_t v = 0; v < o.vertexcount; ++v) {
      const _3DK_VECTOR p = o.vertices[v] + c.offset;
      EXPECT_TRUE(Same(front[v], p)) << c.what << ": front corner " << v;
      EXPECT_TRUE(Same(back[v], p + (p - c.light) * scene->volumelength)) << c.what << ": back corner " << v;
    }
    for (int32_t f = 0, t = 0; f < o.facecount; ++f) {
      if (!o.lightvisible[f]) continue;
      EXPECT_EQ(caps.indices[3 * t], o.faces[f].a) << c.what;
      EXPECT_EQ(caps.indices[3 * t + 2], o.faces[f].c) << c.what;
      ++t;
    }
  }
}

TEST(ShadowReachTest, TheConeFromTheLightAroundTheCasterDecides) {
  struct Case {
    const char* what;
    ShadowBall view;
    bool reaches;
  };
  const ShadowBall caster = {V(0, 0, 5), 1};  // light at the origin, the volume runs up the z axis
  const Case cases[] = {
      {"on the axis beyond the caster", {V(0, 0, 20), 0.1f}, true},
      {"beside the volume", {V(5, 0, 10), 0.5f}, false},
      {"beside it but wide enough to touch", {V(5, 0, 10), 3.5f}, true},
      {"behind the light", {V(0, 0, -3), 1}, false},
      {"around the light", {V(0, 0, 0), 0.5f}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ShadowMayReach(caster, V(0, 0, 0), c.view), c.reaches) << c.what;
  EXPECT_TRUE(ShadowMayReach({V(0, 0, 0.5f), 1}, V(0, 0, 0), {V(50, 50, 50), 0.1f})) << "a light inside the caster";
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
