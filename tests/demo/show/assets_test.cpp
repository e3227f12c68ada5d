// The load list, the random tables and the mesh checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "demo/assets.h"
#include "runtime/random.h"

namespace {

TEST(AssetNames, ListEveryFileOnceInLoadOrder) {
  int count = 0;
  const char* const* names = DemoAssetNames(&count);
  ASSERT_NE(names, nullptr);
  // Copying into strings makes the set below compare texts; with the raw pointers, two equal names
  // at different addresses would pass as unique.
  std::vector<std::string> list(names, names + count);
  std::set<std::string> unique(list.begin(), list.end());
  EXPECT_EQ(unique.size(), list.size());
  // 1 loading animation + 32 layer animations + 4 textures + 2 images + 15 mesh files + music.
  EXPECT_EQ(count, 1 + 32 + 4 + 2 + 15 + 1);
  EXPECT_EQ(list.front(), "loading.ife");
  EXPECT_EQ(list[1], "whitefadein.ife");
  EXPECT_EQ(list.back(), "music.ogg");
  for (const char* name : {"gun7.ife", "bullet0.ife", "h_blur.ife", "envmap2.tga", "gunbulletkicsi.tga", "sax.raw",
                           "greets.raw", "0000_Trumpet.vertex", "0000_lPinkyToe2.vertexnormal",
                           "0000_HyperNURBS.face"})
    EXPECT_EQ(unique.count(name), 1u) << name;
}

TEST(AssetNames, CompleteStartUpTakes75LoadingSteps) { EXPECT_EQ(LoadStepCount(), 75); }

TEST(RandomTables, AreReproducibleAndInRange) {
  // The tables are globals that the second fill overwrites, so the first results are copied for
  // the comparison at the end.
  FillRandomTables();
  std::vector<float> first(R1, R1 + kRandomFloats);
  std::vector<int32_t> firstK(K, K + kRandomInts);
  // Minimum and maximum start at the opposite ends of the range, so the first value replaces both
  // unless it lies on a limit. The checks below want the exact limits, so both extremes have to
  // turn up in the tables.
  float minimum = 1, maximum = -1;
  int kMin = 100, kMax = -100;
  for (int i = 0; i < kRandomFloats; ++i) {
    for (float r : {R1[i], R2[i], R3[i]}) {
      minimum = std::min(minimum, r);
      maximum = std::max(maximum, r);
      // Multiples of 1/1000 from -1 to 0.999.
      ASSERT_NEAR(r * 1000, std::round(r * 1000), 1e-2) << i;
    }
  }
  for (int i = 0; i < kRandomInts; ++i) kMin = std::min(kMin, K[i]), kMax = std::max(kMax, K[i]);
  EXPECT_FLOAT_EQ(minimum, -1);
  EXPECT_NEAR(maximum, 0.999f, 1e-6);
  EXPECT_EQ(kMin, 2);
  EXPECT_EQ(kMax, 24);
  // The three tables differ from each other, and a second fill repeats the first.
  EXPECT_NE(std::vector<float>(R2, R2 + 100), std::vector<float>(R1, R1 + 100));
  // No seed is passed, so equal tables show that the fill itself starts the generator from a fixed
  // state.
  FillRandomTables();
  EXPECT_EQ(std::vector<float>(R1, R1 + kRandomFloats), first);
  EXPECT_EQ(std::vector<int32_t>(K, K + kRandomInts), firstK);
}

// Each of the ten buckets expects 10,000 hits; chance alone would spread them by about 95, so 500
// is a wide margin. A result outside 0 to 9 would write past the array.
TEST(RandomTables, GeneratorIsRoughlyUniform) {
  DemoRandomSeed(1);
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) ++buckets[DemoRandom(10)];
  for (int b : buckets) EXPECT_NEAR(b, 10000, 500);
  EXPECT_EQ(DemoRandom(1), 0);
}

// A face is three 4-byte indices and a vertex three floats, 12 bytes each: 24 bytes make 2 faces
// and 48 bytes 4 vertices. An empty string means the mesh is good, and a mesh with nothing in it
// counts as good.
TEST(ValidateMesh, AcceptsGoodMeshesAndNamesTheFault) {
  const int32_t faces[] = {0, 1, 2, 2, 1, 3};
  const float vertices[12] = {};
  EXPECT_EQ(ValidateMesh("Body", faces, 24, vertices, 48, 48), "");
  EXPECT_EQ(ValidateMesh("Empty", nullptr, 0, nullptr, 0, 0), "");
  // Bytes past the last whole record are ignored.
  EXPECT_EQ(ValidateMesh("Body", faces, 24 + 5, vertices, 48 + 11, 48), "");

  // Each row has one fault. 36 bytes of normals are 3 records against 4 vertices; with no vertices
  // at all, even index 0 is out of range.
  const struct {
    std::vector<int32_t> faces;
    int32_t vertexBytes, normalBytes;
    const char* expected;
  } cases[] = {
      {{0, 1, 4}, 48, 48, "Invalid mesh Body: face 0 refers to vertex 4 of 4."},
      {{0, 1, 2, 3, -1, 0}, 48, 48, "Invalid mesh Body: face 1 refers to vertex -1 of 4."},
      {{0, 1, 2}, 48, 36, "Invalid mesh Body: 4 vertices but 3 normals."},
      {{0, 0, 0}, 0, 0, "Invalid mesh Body: face 0 refers to vertex 0 of 0."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValidateMesh("Body", c.faces.data(), static_cast<int32_t>(c.faces.size() * 4), vertices, c.vertexBytes,
                           c.normalBytes),
              c.expected);
}

}  // namespace
