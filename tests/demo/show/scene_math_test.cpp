// The arithmetic of the scenes, checked without drawing: grid sizes, subdivisions, the
// twist, the falling copies, the cube wall and the gun times.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demo/scenes/scenes.h"

namespace {

TEST(Mosaic, GridStartsAt4AndGrowsBy4Every875ms) {
  const struct {
    int32_t partTime, grid;
  } cases[] = {{-14, 4}, {0, 4}, {875, 4}, {876, 4}, {1751, 4}, {1752, 8}, {2628, 12}, {13999, 60}, {14014, 60}};
  for (const auto& c : cases) EXPECT_EQ(MosaicGridSize(c.partTime), c.grid) << c.partTime;
}

TEST(Loft, SubdivisionsStartAt2AndReach9) {
  EXPECT_EQ(LoftSubdivisions(-14), 2);
  EXPECT_EQ(LoftSubdivisions(0), 2);
  EXPECT_EQ(LoftSubdivisions(1750), 2);
  EXPECT_EQ(LoftSubdivisions(1751), 3);
  EXPECT_EQ(LoftSubdivisions(14000), 9);
}

TEST(Twist, IsTheIdentityAtWZeroAndKeepsLengths) {
  Vec3 v{3, -4, 12};
  Vec3 same = TwistVertex(v, 0);
  EXPECT_FLOAT_EQ(same.x, 3);
  EXPECT_FLOAT_EQ(same.y, -4);
  EXPECT_FLOAT_EQ(same.z, 12);
  Vec3 turned = TwistVertex(v, 0.3f);
  EXPECT_NEAR(std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z), 13, 1e-4);
  // Rx(a) Ry(b) v with a = 3 w^2 L, b = 4 w L.
  float L = 13, w = 0.3f, a = 3 * w * w * L, b = 4 * w * L;
  EXPECT_NEAR(turned.x, std::cos(b) * 3 + std::sin(b) * 12, 1e-4);
  EXPECT_NEAR(turned.y, std::sin(a) * std::sin(b) * 3 + std::cos(a) * -4 - std::sin(a) * std::cos(b) * 12, 1e-4);
}

class SceneTables : public testing::Test {
 protected:
  void SetUp() override { FillRandomTables(); }
};

TEST_F(SceneTables, FallingCopiesWrapEvery80Units) {
  for (int32_t i : {0, 17, 1000}) {
    for (int32_t pt = -14; pt < 14000; pt += 97) {
      float z = FallingCopyHeight(i, pt);
      ASSERT_GT(z, -40.0f) << i << " " << pt;
      ASSERT_LT(z, 120.0f) << i << " " << pt;
    }
  }
  // Falling: a small step of time lowers the copy unless it wraps.
  EXPECT_LT(FallingCopyHeight(5, 1000), FallingCopyHeight(5, 990) + 1e-4f);
}

TEST_F(SceneTables, CubeWallIsFlatUntil126130) {
  for (int32_t T : {115621, 120000, 126130}) {
    for (int32_t i : {0, 64, 127})
      for (int32_t j : {0, 31, 63}) {
        Vec3 p = CubePosition(i, j, T);
        EXPECT_FLOAT_EQ(p.x, j - 31.5f);
        EXPECT_FLOAT_EQ(p.y, i - 63.5f);
        EXPECT_FLOAT_EQ(p.z, 0);
      }
  }
  int moved = 0;
  for (int32_t i = 0; i < 128; ++i)
    for (int32_t j = 0; j < 64; ++j) {
      Vec3 p = CubePosition(i, j, 127000);
      float e = 8.7f;
      EXPECT_NEAR(p.z, 10 * R3[64 * i + j] * e, 1e-3);
      EXPECT_NEAR(p.y, i - 63.5f + 10 * R2[64 * i + j] * e + e * e, 1e-2);
      moved += p.z != 0;
    }
  EXPECT_GT(moved, 8000);
}

TEST_F(SceneTables, EachCubeTurnsAQuarterDuringItsOwn400ms) {
  int32_t n = -1;
  for (int32_t i = 0; i < kRandomInts - 1 && n < 0; ++i)
    if (K[i] == 2) n = i;
  ASSERT_GE(n, 0);
  EXPECT_FLOAT_EQ(CubeTurn(n, 0), 0);
  EXPECT_FLOAT_EQ(CubeTurn(n, 799), 0);
  EXPECT_FLOAT_EQ(CubeTurn(n, 800), 0);
  EXPECT_NEAR(CubeTurn(n, 1000), 45, 1e-3);
  EXPECT_FLOAT_EQ(CubeTurn(n, 1200), 90);
  EXPECT_FLOAT_EQ(CubeTurn(n, 9000), 90);
}

TEST(GunTimes, FollowTheNewestBulletOfEachRow) {
  std::vector<uint8_t> greets(8192, 0);
  greets[0 * 1024 + 10] = 1;   // row 0: a bullet in column 10
  greets[3 * 1024 + 100] = 1;  // row 3: columns 100 and 104
  greets[3 * 1024 + 104] = 1;
  float times[8];

  ComputeGunTimes(greets.data(), 12, times);  // row 0: pos 2 -> 25
  EXPECT_FLOAT_EQ(times[0], 25);
  for (int r = 1; r < 8; ++r) EXPECT_EQ(times[r], -1) << r;

  ComputeGunTimes(greets.data(), 106, times);  // row 3: pos 6 and 2 -> the newer one
  EXPECT_FLOAT_EQ(times[3], 25);
  EXPECT_EQ(times[0], -1);  // pos 96: far from its gun

  ComputeGunTimes(greets.data(), 10, times);  // pos 0: not drawn, no gun
  EXPECT_EQ(times[0], -1);
  ComputeGunTimes(greets.data(), 10 + 7.99f, times);  // q just below 100
  EXPECT_NEAR(times[0], 99.875f, 1e-3);
  ComputeGunTimes(greets.data(), 18, times);  // q = 100: the gun rests
  EXPECT_EQ(times[0], -1);
}

TEST(Palette, RepeatsEveryThreeInstances) {
  EXPECT_FLOAT_EQ(PaletteColour(0).x, 0.843137f);
  EXPECT_FLOAT_EQ(PaletteColour(4).z, 0.674510f);
  EXPECT_FLOAT_EQ(PaletteColour(5).y, 0.788235f);
}

}  // namespace
