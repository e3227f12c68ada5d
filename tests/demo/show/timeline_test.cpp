// Time to music position at the boundaries of the pattern grid, and the scene each
// pattern runs.
#include <gtest/gtest.h>

#include "demo/timeline.h"

namespace {

struct PositionCase {
  int32_t ms, pattern, row;
};

TEST(TimeToPosition, MapsTimesOnTheGrid) {
  const PositionCase cases[] = {
      {0, 0, 0},           // the first half pattern is clamped to the start
      {3503, 0, 0},        // still before the first half pattern has passed
      {3504, 0, 0},        {3613, 0, 0},      {3614, 0, 1},       // rows of 109.489 ms, not 7007 / 64
      {10510, 0, 63},      {10511, 1, 0},     {17518, 2, 0},      {17517, 1, 63},
      {45546, 6, 0},       {45545, 5, 63},    {127877, 17, 47},   {127878, 18, 0},
      {128027, 18, 1},     {128026, 18, 0},   {137476, 18, 63},   {137477, 19, 0},
      {166276, 21, 63},    {166277, 22, 0},   {174999, 22, 58},
  };
  for (const auto& c : cases) {
    MusicPosition p = TimeToPosition(c.ms);
    EXPECT_EQ(p.pattern, c.pattern) << c.ms << " ms";
    EXPECT_EQ(p.row, c.row) << c.ms << " ms";
  }
}

TEST(TimeToPosition, EveryPatternFromOneStartsHalfAPatternAfterAMultipleOf7007) {
  for (int32_t k = 1; k <= 17; ++k) {
    int32_t start = 7007 * k + 3504;
    if (start > 127877) break;
    EXPECT_EQ(TimeToPosition(start).pattern, k) << k;
    EXPECT_EQ(TimeToPosition(start).row, 0) << k;
    EXPECT_EQ(TimeToPosition(start - 1).pattern, k - 1) << k;
    EXPECT_EQ(TimeToPosition(start - 1).row, 63) << k;
  }
}

TEST(SceneSchedule, EachPatternRunsItsBlock) {
  const struct {
    int32_t pattern;
    Scene scene;
    int32_t base;
  } cases[] = {
      {0, Scene::Intro, 0},         {1, Scene::Intro, 0},          {2, Scene::Bodies, 17521},
      {5, Scene::Bodies, 17521},    {6, Scene::Mosaic, 45546},     {7, Scene::Mosaic, 45546},
      {8, Scene::Loft, 59574},      {9, Scene::Loft, 59574},       {10, Scene::Shower, 73586},
      {11, Scene::Shower, 73586},   {12, Scene::Twist, 87598},     {13, Scene::Twist, 87598},
      {14, Scene::Blur, 101610},    {15, Scene::Blur, 101610},     {16, Scene::Cubes, 115621},
      {17, Scene::Cubes, 115621},   {18, Scene::Greetings, 127882}, {21, Scene::Greetings, 127882},
      {22, Scene::EndPart, 166280}, {23, Scene::EndPart, 166280},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SceneForPattern(c.pattern), c.scene) << "pattern " << c.pattern;
    EXPECT_EQ(SceneBase(c.scene), c.base) << "pattern " << c.pattern;
  }
}

TEST(SceneSchedule, SceneBasesLieJustAfterTheirPatternStarts) {
  // The part time is negative for at most the first 14 ms of each scene.
  for (Scene scene : {Scene::Bodies, Scene::Mosaic, Scene::Loft, Scene::Shower, Scene::Twist, Scene::Blur,
                      Scene::Cubes, Scene::Greetings}) {
    int32_t base = SceneBase(scene);
    EXPECT_EQ(SceneForPattern(TimeToPosition(base).pattern), scene);
    EXPECT_NE(SceneForPattern(TimeToPosition(base - 15).pattern), scene);
  }
}

TEST(Letterbox, HeightIsNineSixteenthsOfTheWidthRounded) {
  EXPECT_EQ(LetterboxHeight(1024), 576);
  EXPECT_EQ(LetterboxHeight(800), 450);
  EXPECT_EQ(LetterboxHeight(1280), 720);
  EXPECT_EQ(LetterboxHeight(1000), 562);  // 562.5: halves go to the even neighbour
  EXPECT_EQ(LetterboxHeight(1002), 564);  // 563.625
  EXPECT_EQ(LetterboxHeight(1001), 563);  // 563.0625
}

}  // namespace
