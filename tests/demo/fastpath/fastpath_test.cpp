// The fast path draws exactly the pictures of the literal immediate-mode path, whole frame
// by whole frame in every scene; and the closed-surface test of the meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// Times spread over every scene block: a fifth, half and nine tenths in, and frames of the
// copies, the blur and the cube wall before and after its burst.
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
