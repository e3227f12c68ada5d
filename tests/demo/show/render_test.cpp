// Frames of the show rendered headless from fixture assets and read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "demo/scenes/scenes.h"
#include "runtime/ife/ife.h"
#include "tests/demo/show/show_fixture.h"

namespace {

using show_fixture::Rgb;
using show_fixture::ShowTest;

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};
const Rgb kBackground{0, 0, 64};  // the fixture's bkg.ife
const Rgb kGreen{0, 255, 0};      // the fixture's guns

TEST_F(ShowTest, LoadingTakes75StepsAndSetsEveryHandle) {
  OpenAndLoad(640, 360);
  EXPECT_EQ(loadingSteps, 75);
  EXPECT_NE(demoAssets.fontTexture, 0u);
  EXPECT_NE(demoAssets.buf0, 0u);
  EXPECT_EQ(ifeFrameBuffers[0], demoAssets.buf0);
  EXPECT_NE(demoAssets.star, 0u);
  EXPECT_NE(demoAssets.envmap2, 0u);
  EXPECT_EQ(demoAssets.hBlur.layers[0].texture, demoAssets.buf0);
  EXPECT_EQ(demoAssets.title.layers[0].texture, demoAssets.star);  // one cache entry for both
  EXPECT_GT(demoAssets.loft.faceCount, 0);
  EXPECT_EQ(demoAssets.loft.vertexCount, 15);
  // The two Trumpet vertex buffers start equal but are separate memory.
  const DemoMesh& trumpet = demoAssets.trumpet;
  ASSERT_NE(trumpet.working, nullptr);
  EXPECT_NE(static_cast<const void*>(trumpet.working), static_cast<const void*>(trumpet.vertices));
  EXPECT_TRUE(std::equal(trumpet.vertices, trumpet.vertices + 3 * trumpet.vertexCount, trumpet.working));
  EXPECT_EQ(demoAssets.sax[1], 7);
  EXPECT_EQ(K[8192] >= 2 && K[8192] <= 24, true);
}

TEST_F(ShowTest, LetterboxBarsStayBlackAtFourToThree) {
  OpenAndLoad(320, 240);  // a band of 180 rows from row 30
  EXPECT_TRUE(Draw(8000).empty());  // whitefadein fully white
  for (int32_t x : {0, 100, 319}) {
    for (int32_t y : {0, 15, 29, 210, 225, 239}) EXPECT_EQ(Pixel(x, y), kBlack) << x << "," << y;
    for (int32_t y : {30, 120, 209}) EXPECT_EQ(Pixel(x, y), kWhite) << x << "," << y;
  }
}

TEST_F(ShowTest, EveryScenedrawsInsideTheBandWithoutGLErrors) {
  OpenAndLoad(640, 360);
  for (int32_t ms : {500, 12000, 20000, 30000, 50000, 65000, 80000, 95000, 108000, 120000, 126500, 135000, 170000,
                     174999}) {
    std::vector<GLenum> errors = Draw(ms);
    EXPECT_TRUE(errors.empty()) << ms << " ms: GL error " << (errors.empty() ? 0 : errors[0]);
    std::vector<uint8_t> frame = ReadFrame();
    size_t lit = std::count_if(frame.begin(), frame.end(), [](uint8_t v) { return v != 0; });
    EXPECT_GT(lit, frame.size() / 10) << ms << " ms";
  }
}

TEST_F(ShowTest, IntroShowsWhiteThenTheIntroAnimationFrom8800) {
  OpenAndLoad(640, 360);
  Draw(8800);
  EXPECT_EQ(At(640, 600), kWhite);
  Draw(9000);
  EXPECT_EQ(At(640, 600), (Rgb{255, 0, 0}));
  EXPECT_EQ(At(640, 100), kWhite);
}

TEST_F(ShowTest, MosaicStartsWithAtMostSixteenStarsOverTheBackground) {
  OpenAndLoad(640, 360);
  Draw(45546);
  MosaicStats first = LastMosaicStats();
  EXPECT_EQ(first.grid, 4);
  EXPECT_GT(first.stars, 0);
  EXPECT_LE(first.stars, 16);
  EXPECT_EQ(At(4, 4), kBackground);  // the corner is never covered by a star
  Draw(45546 + 13999);
  MosaicStats last = LastMosaicStats();
  EXPECT_EQ(last.grid, 60);
  EXPECT_GT(last.stars, first.stars);
  EXPECT_LE(last.stars, 3600);
}

TEST_F(ShowTest, BodiesAppearOnlyOneAtATimeFromPatternFour) {
  OpenAndLoad(640, 360);
  // Pattern 4 starts at 31,532 ms; with rows of 109.489 ms row 0..3 shows body A only.
  auto visible = [&](int32_t ms) {
    Draw(ms);
    // The bodies sit left, centre and right in the band: count the lit columns of each third.
    std::vector<uint8_t> frame = ReadFrame();
    int thirds[3] = {};
    for (int32_t x = 0; x < screenWidth; ++x) {
      const uint8_t* p = &frame[(static_cast<size_t>(screenHeight / 2) * screenWidth + x) * 3];
      if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) ++thirds[x * 3 / screenWidth];
    }
    return std::vector<bool>{thirds[0] > 0, thirds[1] > 0, thirds[2] > 0};
  };
  // In pattern 3 all three show; by 12 s into the scene all have their colours.
  MusicPosition p = TimeToPosition(30000);
  ASSERT_EQ(p.pattern, 3);
  std::vector<bool> all = visible(30000);
  EXPECT_EQ(std::count(all.begin(), all.end(), true), 3);
  int32_t bodyA = 7007 * 4 + 3504 + 10;  // pattern 4, row 0
  ASSERT_EQ(TimeToPosition(bodyA).pattern, 4);
  std::vector<bool> one = visible(bodyA);
  EXPECT_EQ(std::count(one.begin(), one.end(), true), 1);
  int32_t bodyB = bodyA + 4 * 110;  // row 4
  ASSERT_EQ(TimeToPosition(bodyB).row / 4, 1);
  std::vector<bool> other = visible(bodyB);
  EXPECT_EQ(std::count(other.begin(), other.end(), true), 1);
  EXPECT_NE(one, other);
}

TEST_F(ShowTest, GunIsDrawnOnlyWhileABulletIsNearIt) {
  OpenAndLoad(640, 360);
  // Bullet of row 0 at column 100: pos = PT / 34 - 100, within the first 8 steps for PT in (3400, 3672).
  Draw(127882 + 3500);
  EXPECT_EQ(At(show_fixture::GunX(0), show_fixture::kGunY), kGreen);
  for (int r = 1; r < 8; ++r) EXPECT_NE(At(show_fixture::GunX(r), show_fixture::kGunY), kGreen) << "gun " << r;
  Draw(127882 + 5000);  // the bullet has left: pos 47
  EXPECT_NE(At(show_fixture::GunX(0), show_fixture::kGunY), kGreen);
  Draw(127882 + 3000);  // not fired yet
  EXPECT_NE(At(show_fixture::GunX(0), show_fixture::kGunY), kGreen);
}

TEST_F(ShowTest, SameTimeDrawsTheSamePixels) {
  OpenAndLoad(1024, 576);
  for (int32_t ms : {12000, 50000, 65000, 95000, 108000, 120000, 140000}) {
    Draw(ms);
    std::vector<uint8_t> first = ReadFrame();
    Draw(ms + 777);
    Draw(ms);
    EXPECT_TRUE(first == ReadFrame()) << ms << " ms";
  }
}

TEST_F(ShowTest, TwistRewritesTheWorkingCopyFromTheOriginalEveryFrame) {
  OpenAndLoad(640, 360);
  const DemoMesh& trumpet = demoAssets.trumpet;
  Draw(87598 + 9000);
  std::vector<float> twisted(trumpet.working, trumpet.working + 3 * trumpet.vertexCount);
  EXPECT_FALSE(std::equal(twisted.begin(), twisted.end(), trumpet.vertices));
  Draw(87598);  // PT = 0: undistorted again
  EXPECT_TRUE(std::equal(trumpet.vertices, trumpet.vertices + 3 * trumpet.vertexCount, trumpet.working));
}

// Escape or a close request while loading: loading runs to its end and the show ends before its first frame.
class QuitDuringLoading : public ShowTest, public testing::WithParamInterface<bool> {};

TEST_P(QuitDuringLoading, LoadingCompletesAndNoFrameIsDrawn) {
  OpenWindow(320, 180);
  SDL_Event event = {};
  if (GetParam()) {
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  } else {
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
  }
  event.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  if (!GetParam()) event.window.windowID = event.key.windowID;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  int32_t frames = -1;
  EXPECT_EQ(PlayShow(0, &frames), 0);
  EXPECT_EQ(quitFlag, -1);
  EXPECT_EQ(loadingSteps, 75);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(demoWindow, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EscapeOrClose, QuitDuringLoading, testing::Bool());

}  // namespace

namespace {

// A layer that cannot change a pixel sends no quad, but leaves behind the same state as a
// drawn one: later drawing sees the blend mode, texture switch and colour it set.
TEST_F(ShowTest, TransparentLayerKeepsThePixelsAndSetsItsState) {
  OpenWindow(128, 72);
  WriteText(Dir() / "layers.ife",
            "2\n0\n"
            "white.tga\nopaque red\n-\n1\n0\n0 640 360 0 0 1280 720 255 0 0 255\n"
            "white.tga\ninvisible green\n-\n1\n2\n0 640 360 0 0 1280 720 0 255 0 0\n");
  ife_interface layers{};
  IfeLoad(&layers, ShortString("layers.ife"), ShortString());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  IfeDraw(&layers, 0);
  IfeFree(&layers);

  EXPECT_EQ(Pixel(64, 36), (Rgb{255, 0, 0}));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint source = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[1], 1.0f);
  EXPECT_EQ(colour[3], 0.0f);
}

}  // namespace
