// The frame routine around the scenes: the frames-per-second text, the swap interval, the
// debug overlay and its seek keys, the GL error lines, and the loop's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/time.h"
#include "tests/demo/show/show_fixture.h"

namespace {

using show_fixture::Rgb;
using show_fixture::ShowTest;

std::vector<int> swapIntervals;
// Stands in for the extension function. That is a plain function pointer and a capturing lambda
// would not fit, so the record is a global, which the test clears before use.
int RecordSwapInterval(int interval) {
  swapIntervals.push_back(interval);
  return 1;
}

// The rate is frames * 1000 / elapsed, counted anew after each update: 4 frames in 200 ms give
// 20.00, then 2 in 1200 ms give 1.67. The text includes its closing zero byte, so the strings are
// built with an explicit length: 9 characters and the zero make 10.
TEST_F(ShowTest, FramesPerSecondTextUpdatesEvery200ms) {
  OpenAndLoad(320, 180);
  Draw(0);
  EXPECT_EQ(FramesPerSecondText(), std::string("FPS : [0]\0", 10));
  Draw(100);
  Draw(199);
  EXPECT_EQ(FramesPerSecondText(), std::string("FPS : [0]\0", 10));
  Draw(200);  // 4 frames in 200 ms
  EXPECT_EQ(FramesPerSecondText(), std::string("FPS : [20.00]\0", 14));
  Draw(300);
  Draw(1400);  // 2 frames in 1,200 ms
  EXPECT_EQ(FramesPerSecondText(), std::string("FPS : [1.67]\0", 13));
}

TEST_F(ShowTest, SwapIntervalFollowsVerticalSyncEveryFrame) {
  OpenAndLoad(320, 180);
  auto saved = wglSwapIntervalEXT;
  // The recorder replaces the real function until the saved pointer is put back. A vsync of -1
  // must arrive as interval 1, so the flag is turned into 0 or 1 and not passed through.
  wglSwapIntervalEXT = RecordSwapInterval;
  swapIntervals.clear();
  demoSettings.vsync = 0;
  Draw(1000);
  Draw(1040);
  demoSettings.vsync = -1;
  Draw(1080);
  wglSwapIntervalEXT = nullptr;  // an unavailable extension is simply skipped
  Draw(1120);
  wglSwapIntervalEXT = saved;
  EXPECT_EQ(swapIntervals, (std::vector<int>{0, 0, 1}));
}

TEST_F(ShowTest, DebugOverlayWritesTheTimeLineOnlyInDebugMode) {
  OpenAndLoad(640, 360);
  Draw(170000);
  std::vector<uint8_t> plain = ReadFrame();
  // The same show time is drawn twice, so the overlay is the one intended difference between the
  // two pictures.
  debugFlag = 1;
  Draw(170000);
  std::vector<uint8_t> overlay = ReadFrame();
  debugFlag = 0;
  // The line sits in character row 1: y from 0.96 to 0.98 in normalized coordinates, rows
  // 352.8 to 356.4 of a 360-pixel window, from column 1 (x 3.2) on.
  int changedInLine = 0, changedElsewhere = 0, white = 0;
  for (int32_t y = 0; y < screenHeight; ++y)
    for (int32_t x = 0; x < screenWidth; ++x) {
      size_t i = (static_cast<size_t>(y) * screenWidth + x) * 3;
      bool changed = plain[i] != overlay[i] || plain[i + 1] != overlay[i + 1] || plain[i + 2] != overlay[i + 2];
      // Whole pixel bounds around the computed 352.8 to 356.4 and 3.2. A changed pixel outside
      // them counts as elsewhere, and not one is allowed there.
      bool inLine = y >= 352 && y <= 356 && x >= 3;
      (inLine ? changedInLine : changedElsewhere) += changed;
      white += inLine && overlay[i] == 255 && overlay[i + 1] == 255 && overlay[i + 2] == 255;
    }
  EXPECT_GT(changedInLine, 100);
  EXPECT_GT(white, 20);
  EXPECT_EQ(changedElsewhere, 0);
}

TEST_F(ShowTest, SeekKeysMoveTheTimerOnlyInDebugMode) {
  OpenAndLoad(320, 180);
  const struct {
    int32_t key, shift;  // how far the reading jumps; Home restarts at 0 instead
  } cases[] = {
      {WMK_RIGHT, 1000}, {WMK_LEFT, -1000}, {WMK_PAGEDOWN, 5000}, {WMK_PAGEUP, -5000}, {WMK_HOME, 0}, {WMK_ESCAPE, 0},
  };
  for (bool debug : {false, true}) {
    debugFlag = debug ? 1 : 0;
    for (const auto& c : cases) {
      SYS_TimerReset();
      // Sets the reading to about 10 seconds, so that even the jump of -5000 stays above zero and
      // the restart at 0 does not interfere.
      SYS_TimerSetAdjust(-10000);
      lastKeyCode = c.key;
      // Taken before the first timer reading, so the elapsed time covers everything between the
      // two readings.
      uint32_t start = SYS_TimeNow();
      int32_t before = SYS_TimerGet();
      Draw(before);
      int32_t after = SYS_TimerGet();
      auto elapsed = static_cast<int32_t>(SYS_TimeNow() - start);
      std::string what = "key " + std::to_string(c.key) + (debug ? " debug" : "");
      if (debug && c.key == WMK_HOME) {
        EXPECT_LE(after, elapsed + 1) << what;
        continue;
      }
      // The timer keeps running while the frame is drawn. For Page Up, about 10000 becomes about
      // 5000 plus the drawing time; taking the shift off again must give a value from before to
      // before + elapsed, with 1 ms for rounding. Without debug mode the expected shift is 0, also
      // for Home.
      int32_t shift = debug ? c.shift : 0;
      EXPECT_GE(after - shift, before) << what;
      EXPECT_LE(after - shift, before + elapsed + 1) << what;
    }
  }
  // Left before one second restarts the timer at 0.
  debugFlag = 1;
  // The reading is about 400 here, so going back 1000 would give -600.
  SYS_TimerReset();
  SYS_TimerSetAdjust(-400);
  lastKeyCode = WMK_LEFT;
  uint32_t start = SYS_TimeNow();
  Draw(SYS_TimerGet());
  EXPECT_LE(SYS_TimerGet(), static_cast<int32_t>(SYS_TimeNow() - start) + 1);
  debugFlag = 0;
  lastKeyCode = 0;
}

TEST_F(ShowTest, PendingGLErrorsBecomeLinesOnStandardOutput) {
  OpenAndLoad(320, 180);
  Draw(1000);
  glEnable(0x1234);  // invalid enum
  testing::internal::CaptureStdout();
  PresentFrame();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("GL_ERROR:invalid enumerant\n"), std::string::npos) << out;
  // PresentFrame has to drain the GL error state while it prints, so nothing is left to read and
  // the second call prints nothing.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  testing::internal::CaptureStdout();
  PresentFrame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Only about 100 ms remain before the end at 175000. The loop must draw at least one frame, return
// 0 and leave no window behind.
TEST_F(ShowTest, ShowStartedNearItsEndDrawsTheLastFramesAndStops) {
  OpenWindow(320, 180);
  int32_t frames = 0;
  EXPECT_EQ(PlayShow(174900, &frames), 0);
  EXPECT_GT(frames, 0);
  EXPECT_GE(demoTime, 175000);
  EXPECT_EQ(demoWindow, nullptr);
}

}  // namespace
