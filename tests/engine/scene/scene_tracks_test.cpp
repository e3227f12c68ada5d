// Tracks: the camera's Bézier segments over their tangents, linear position tracks, key
// times at the ends and inside, one-key tracks and keys with equal times.
#include <cmath>
#include <vector>

#include "engine/scene/builder.h"
#include "engine/scene/tracks.h"
#include "tests/support/scene_fixture.h"

namespace scenetest {
namespace {

// The camera position track's tangents as the engine computes them.
std::vector<_3DK_VECTOR> Tangents(const std::vector<_3DK_KEYVECTOR>& keys) {
  _3DK_SCENE scene{};
  // The value-initialised scene has no target keys, so camtargetease is still null after the
  // tangents are computed.
  scene.camposcount = int32_t(keys.size());
  scene.campos = CopySceneArray(scene, "", keys, kSceneCameraPositions);
  EXPECT_EQ(ComputeCameraTangents(&scene), 0);
  EXPECT_EQ(scene.camtargetease, nullptr);
  // Copied out before ReleaseScene, because camposease belongs to the scene.
  std::vector<_3DK_VECTOR> tangents(scene.camposease, scene.camposease + keys.size());
  ReleaseScene(&scene);
  return tangents;
}

// Each key is a time followed by x, y and z. The expected tangents are a sixth of the distance
// around a key: (12 - 0) / 6 = 2 in the middle, 6 / 6 = 1 at an end.
const std::vector<_3DK_KEYVECTOR> kCamera = {{0, 0, 0, 0}, {1000, 6, 0, 0}, {2000, 12, 0, 0}};

TEST_F(SceneTest, CameraExampleEasesThroughItsKeys) {
  const auto tangents = Tangents(kCamera);
  EXPECT_FLOAT_EQ(tangents[0].x, 1);
  EXPECT_FLOAT_EQ(tangents[1].x, 2);
  EXPECT_FLOAT_EQ(tangents[2].x, 1);
  // Half way through the first segment the control points are 0, 0 + 1, 6 - 2 and 6, so x is (0 +
  // 3 * 1 + 3 * 4 + 6) / 8 = 2.625. The second gives (6 + 3 * 8 + 3 * 11 + 12) / 8 = 9.375. Times
  // outside the keys hold the nearest end.
  const struct {
    float time, x;
  } cases[] = {{500, 2.625f}, {1500, 9.375f}, {-5, 0}, {0, 0}, {1000, 6}, {2000, 12}, {9999, 12}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(BezierTrackAt(kCamera.data(), tangents.data(), 3, c.time).x, c.x) << "time " << c.time;
}

TEST(Tracks, LinearTrackInterpolatesAndHoldsItsEnds) {
  const std::vector<_3DK_KEYVECTOR> keys = {{0, 0, 0, 0}, {10, 10, 20, 30}};
  const struct {
    float time, x, y, z;
  } cases[] = {{5, 5, 10, 15}, {0, 0, 0, 0}, {-1, 0, 0, 0}, {10, 10, 20, 30}, {11, 10, 20, 30}, {2.5f, 2.5f, 5, 7.5f}};
  for (const auto& c : cases) {
    const _3DK_VECTOR v = LinearTrackAt(keys.data(), 2, c.time);
    EXPECT_FLOAT_EQ(v.x, c.x) << c.time;
    EXPECT_FLOAT_EQ(v.y, c.y) << c.time;
    EXPECT_FLOAT_EQ(v.z, c.z) << c.time;
  }
}

TEST(Tracks, RotationTrackTurnsAlongTheShorterArcAndHoldsItsEnds) {
  // Quaternions are written w, x, y, z, with w the cosine of half the angle: {h, 0, 0, h} is 90
  // degrees about z.
  const float h = std::sqrt(0.5f);
  const float c = std::cos(float(M_PI) / 8), s = std::sin(float(M_PI) / 8);  // 45 degrees about z
  const struct {
    const char* name;
    std::vector<_3DK_KEYQUAT> keys;
    float time;
    _3DK_KEYQUAT want;
  } cases[] = {
      {"halfway", {{0, {1, 0, 0, 0}}, {1000, {h, 0, 0, h}}}, 500, {0, {c, 0, 0, s}}},
      {"second key given negated", {{0, {1, 0, 0, 0}}, {1000, {-h, 0, 0, -h}}}, 500, {0, {c, 0, 0, s}}},
      {"keys not of unit length", {{0, {2, 0, 0, 0}}, {1000, {3, 0, 0, 3}}}, 500, {0, {c, 0, 0, s}}},
      {"before the first key", {{100, {h, h, 0, 0}}, {1000, {1, 0, 0, 0}}}, 0, {0, {h, h, 0, 0}}},
      {"at the last key", {{0, {1, 0, 0, 0}}, {1000, {0, 0, 1, 0}}}, 1000, {0, {0, 0, 1, 0}}},
      {"after the last key", {{0, {1, 0, 0, 0}}, {1000, {0, 0, 1, 0}}}, 5000, {0, {0, 0, 1, 0}}},
      {"a key of zero length is no rotation", {{0, {0, 0, 0, 0}}}, 0, {0, {1, 0, 0, 0}}},
      {"a key that is not finite is no rotation", {{0, {NAN, 0, 0, 1}}}, 0, {0, {1, 0, 0, 0}}},
  };
  for (const auto& t : cases) {
    const _3DK_KEYQUAT q = RotationTrackAt(t.keys.data(), int32_t(t.keys.size()), t.time);
    // A quaternion and its negation are the same rotation, but this compares components, so the
    // result for the negated key must also keep the sign of the first key.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q.q[k], t.want.q[k], 1e-5f) << t.name << ", component " << k;
  }
}

TEST_F(SceneTest, ObjectsWithoutTurnTracksKeepTheirShapeAndThoseWithThemFollowTheKeys) {
  _3DK_SCENE scene{};
  ASSERT_TRUE(BeginScene(&scene, "turns", 1, 2));
  // A half turn has two equally long arcs, so the positive q[3] expected at time 5 also fixes the
  // direction of the turn.
  const std::vector<_3DK_KEYQUAT> turns = {{0, {1, 0, 0, 0}}, {10, {0, 0, 0, 1}}};
  const std::vector<_3DK_KEYVECTOR> sizes = {{0, 1, 1, 1}, {10, 3, 1, 2}};
  ASSERT_TRUE(SetObjectTurnTracks(scene, &scene.objects[1], turns, sizes));
  const _3DK_KEYQUAT still = ObjectRotationAt(&scene, 0, 5);
  EXPECT_EQ(still.q[0], 1);
  EXPECT_EQ(ObjectScaleAt(&scene, 0, 5).x, 1);
  // The fallback is unit scale, since zero would collapse the shape.
  EXPECT_EQ(ObjectScaleAt(&scene, 7, 5).y, 1) << "an index out of range";
  const _3DK_KEYQUAT half = ObjectRotationAt(&scene, 1, 5);
  EXPECT_NEAR(half.q[0], std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(half.q[3], std::sqrt(0.5f), 1e-5f);
  const _3DK_VECTOR grown = ObjectScaleAt(&scene, 1, 5);
  EXPECT_FLOAT_EQ(grown.x, 2);
  EXPECT_FLOAT_EQ(grown.z, 1.5f);
  ReleaseScene(&scene);
}

TEST(Tracks, OneKeyTracksReturnTheirKey) {
  const _3DK_KEYVECTOR key{100, 1, 2, 3};
  const _3DK_VECTOR tangent{0, 0, 0};
  for (float time : {-1000.0f, 100.0f, 5000.0f}) {
    EXPECT_EQ(LinearTrackAt(&key, 1, time).y, 2);
    EXPECT_EQ(BezierTrackAt(&key, &tangent, 1, time).z, 3);
  }
}

TEST_F(SceneTest, EqualKeyTimesNeverDivideByZeroAndTheLaterKeyHolds) {
  // The keys at time 10 form a segment of no length, a jump from 1 to 5: 9.999 still approaches 1,
  // 10 itself gives the later key, and 15 is half way from 5 to 7.
  const std::vector<_3DK_KEYVECTOR> keys = {{0, 0, 0, 0}, {10, 1, 0, 0}, {10, 5, 0, 0}, {20, 7, 0, 0}};
  const auto tangents = Tangents(keys);
  const struct { float time, linearX; } cases[] = {{5, 0.5f}, {10, 5}, {15, 6}, {9.999f, 0.9999f}};
  for (const auto& c : cases) {
    const float linear = LinearTrackAt(keys.data(), 4, c.time).x;
    const float smooth = BezierTrackAt(keys.data(), tangents.data(), 4, c.time).x;
    EXPECT_NEAR(linear, c.linearX, 1e-4) << c.time;
    EXPECT_TRUE(std::isfinite(smooth)) << c.time;
  }
  EXPECT_EQ(BezierTrackAt(keys.data(), tangents.data(), 4, 10).x, 5);
  // When the equal times are also the ends of the track, the end rules decide: time 10 gives the
  // first key, anything later the last.
  const std::vector<_3DK_KEYVECTOR> same = {{10, 1, 0, 0}, {10, 2, 0, 0}};
  EXPECT_EQ(LinearTrackAt(same.data(), 2, 10).x, 1);
  EXPECT_EQ(LinearTrackAt(same.data(), 2, 10.5f).x, 2);
}

TEST(Tracks, SceneTracksNeedKeysAndAValidIndex) {
  // The key arrays live on the stack, so this scene must not go to ReleaseScene.
  _3DK_KEYVECTOR keys[2] = {{0, 0, 0, 0}, {10, 10, 0, 0}};
  _3DK_OBJECT object{};
  object.poskeycount = 2;
  object.poskeys = keys;
  _3DK_SCENE scene{};
  scene.objectcount = 1;
  scene.objects = &object;
  scene.lights[7].keycount = 2;
  scene.lights[7].keys = keys;
  EXPECT_EQ(ObjectPositionAt(&scene, 0, 5).x, 5);
  // Index 1 equals objectcount and is the first invalid one; it gives the zero vector, as does
  // light 6, which has no keys.
  EXPECT_EQ(ObjectPositionAt(&scene, 1, 5).x, 0);
  EXPECT_EQ(LightPositionAt(&scene, 7, 2.5f).x, 2.5f);
  EXPECT_EQ(LightPositionAt(&scene, 6, 2.5f).x, 0);
  EXPECT_EQ(LightPositionAt(&scene, 8, 2.5f).x, 0);
}

}  // namespace
}  // namespace scenetest
