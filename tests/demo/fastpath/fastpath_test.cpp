// The fast path draws exactly the pictures of the literal immediate-mode path, whole frame
// by whole frame in every scene; and the helpers of its batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "demo/scenes/batch.h"
#include "demo/scenes/scenes.h"
#include "demo/schedule.h"
#include "framework/base/file.h"
#include "tests/demo/show/show_fixture.h"

namespace {

using show_fixture::ShowTest;

// Uses the built pack when there is one; the fixture assets otherwise.
class FastPathTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    if (!std::filesystem::exists(VELMORA_PACK)) return;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove_all(entry.path());
    static bool mounted = SYS_FilePackOpen(VELMORA_PACK) == 0;
    ASSERT_TRUE(mounted);
  }
};

// Pixels that differ in any channel, and the largest channel difference.
struct FrameDifference {
  size_t pixels = 0;
  int largest = 0;
};

FrameDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FrameDifference result;
  for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int{a[p + c]} - int{b[p + c]}));
    result.pixels += worst > 0;
    result.largest = std::max(result.largest, worst);
  }
  return result;
}

// Times spread over every scene block: a quarter, half and nine tenths in, and the frames
// where the batched copies and cubes used to part from the literal drawing.
std::vector<int32_t> FrameTimes() {
  const auto rows = ScheduleRows();
  std::vector<int32_t> times;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t start = rows[r].start, end = r + 1 < rows.size() ? rows[r + 1].start : int32_t{kShowLength};
    for (int32_t tenths : {2, 5, 9}) times.push_back(start + (end - start) * tenths / 10);
  }
  for (int32_t ms : {80000, 105000, 118000, 124000}) times.push_back(ms);
  return times;
}

TEST_F(FastPathTest, EveryScenesFramesMatchTheImmediateModePathExactly) {
  OpenAndLoad(320, 180);
  for (int32_t ms : FrameTimes()) {
    sceneFastPath = true;
    ASSERT_TRUE(Draw(ms).empty()) << ms << " ms";
    const std::vector<uint8_t> fast = ReadFrame();
    sceneFastPath = false;
    ASSERT_TRUE(Draw(ms).empty()) << ms << " ms";
    const std::vector<uint8_t> immediate = ReadFrame();
    ASSERT_EQ(fast.size(), immediate.size());
    const FrameDifference difference = Compare(fast, immediate);
    EXPECT_EQ(difference.pixels, 0u) << ms << " ms (" << ScheduleRowFor(TimeToPosition(ms).pattern).name
                                      << "): largest difference " << difference.largest;
  }
  sceneFastPath = true;
}

}  // namespace

namespace {

// The CPU's modelview composition follows GL's own, call for call.
TEST_F(FastPathTest, MatrixCompositionMatchesGL) {
  OpenWindow(64, 64);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(33, 0, 0, 1);
  glTranslatef(3, -2, 7);
  glScalef(0.01f, 0.01f, 0.01f);
  glRotatef(-125.5f, 0, 1, 0);
  glRotatef(400, 1, 0, 0);
  glRotatef(17, 1, 2, 3);
  Mat4 expected = CurrentModelview();

  Mat4 m = IdentityMatrix();
  RotateMatrix(&m, 33, 0, 0, 1);
  TranslateMatrix(&m, 3, -2, 7);
  ScaleMatrix(&m, 0.01f);
  RotateMatrix(&m, -125.5f, 0, 1, 0);
  RotateMatrix(&m, 400, 1, 0, 0);
  RotateMatrix(&m, 17, 1, 2, 3);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected.m[i], 1e-6f + 1e-5f * std::abs(expected.m[i])) << i;
}

// The view of a 40-degree 16:9 perspective from 0.01 to 10,000: a sphere counts as outside
// only when no part of it can be seen (the far plane is never used). The right edge at depth 10 lies at x = 6.4706, the
// top edge at y = 3.6397; the side planes lean 32.9 and 20 degrees.
TEST(ViewVolume, LeavesOutOnlySpheresWhollyOutsideTheView) {
  const float f = 1 / std::tan(20.0f * 3.14159265f / 180), aspect = 16.0f / 9, near = 0.01f, far = 10000;
  Mat4 projection{};
  projection.m[0] = f / aspect, projection.m[5] = f;
  projection.m[10] = (far + near) / (near - far), projection.m[11] = -1;
  projection.m[14] = 2 * far * near / (near - far);
  const ViewVolume view = ViewVolume::FromProjection(projection);
  struct Case {
    const char* name;
    float centre[3], radius;
    bool outside;
  } cases[] = {
      {"in the middle", {0, 0, -10}, 1, false},
      {"behind the eye", {0, 0, 10}, 1, true},
      {"across the right edge", {7.0f, 0, -10}, 1, false},
      {"just past the right edge", {8.0f, 0, -10}, 1, true},
      {"across the top edge", {0, 4.5f, -10}, 1, false},
      {"above the top edge", {0, 5.8f, -10}, 1, true},
      {"a large one reaching in", {30, 0, -10}, 25, false},
      {"far away in the middle", {0, 0, -9000}, 1, false},
      {"in front of the near plane", {0, 0, -0.004f}, 0.005f, true},
      {"around the eye", {0, 0, 0}, 0.5f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(view.SphereOutside(c.centre, c.radius), c.outside) << c.name;
}

// A tetrahedron wound counter-clockwise seen from outside, and what breaks it.
struct SurfaceCase {
  const char* name;
  std::vector<int32_t> faces;
  bool closed;
};

TEST(ClosedSurface, OnlyWatertightOutwardMeshesCount) {
  const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float normals[12] = {};
  const SurfaceCase cases[] = {
      {"outward tetrahedron", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, true},
      {"inward tetrahedron", {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}, false},
      {"one face missing", {0, 2, 1, 0, 1, 3, 0, 3, 2}, false},
      {"one face turned", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 3, 2}, false},
      {"a face twice", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 1, 2, 3}, false},
      {"no faces", {}, false},
  };
  for (const SurfaceCase& c : cases) {
    DemoMesh mesh{};
    mesh.faces = c.faces.data();
    mesh.vertices = vertices;
    mesh.normals = normals;
    mesh.faceCount = static_cast<int32_t>(c.faces.size() / 3);
    mesh.vertexCount = 4;
    EXPECT_EQ(IsClosedOutwardSurface(mesh), c.closed) << c.name;
  }
}

}  // namespace
