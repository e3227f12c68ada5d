// The main loop, the frame routine around the schedule's scene blocks, the frames-per-second
// text, the debug overlay with its seek keys, and the soundtrack's start and stop.
#include "demo/timeline.h"

#include <cmath>
#include <cstdio>

#include "demo/assets.h"
#include "demo/scenes/scenes.h"
#include "framework/base/time.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/draw.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/music.h"
#include "runtime/startup.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

int32_t demoTime = 0;

namespace {

constexpr int32_t kPatternMs = 7007;
constexpr double kRowMs = 109.489;
constexpr int32_t kTempoChange = 127877;
constexpr int32_t kLatePatternMs = 9600, kLateRowMs = 150;
constexpr int32_t kFpsInterval = 200;

int32_t frameCount = 0;
int32_t lastFpsUpdate = 0;
std::string fpsValue = "0";
std::string fpsText;

void UpdateFramesPerSecond(int32_t T) {
  ++frameCount;
  if (T - lastFpsUpdate >= kFpsInterval) {
    char value[64];
    snprintf(value, sizeof value, "%2.2f", 1000.0 * frameCount / (T - lastFpsUpdate));
    fpsValue = value;
    lastFpsUpdate = T;
    frameCount = 0;
  }
  fpsText = "FPS : [" + fpsValue + "]";
  fpsText.push_back('\0');
}

void DrawDebugOverlay(int32_t T, const MusicPosition& position) {
  glColor3f(1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, demoAssets.fontTexture);
  glEnable(GL_TEXTURE_2D);
  std::string line = std::to_string(T) + " frame : " + std::to_string(T / 40) + " " + fpsText + " " +
                     std::to_string(position.row) + " / " + std::to_string(position.pattern);
  if (line.size() > 255) line.resize(255);
  DrawText(line, 0, 1, 1);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_ONE, GL_ONE);
  HandleDebugSeekKeys(lastKeyCode);
}

void ApplySwapInterval() {
  if (wglSwapIntervalEXT) wglSwapIntervalEXT(demoSettings.vsync ? 1 : 0);
}

}  // namespace

MusicPosition TimeToPosition(int32_t ms) {
  int32_t pattern = ms / kPatternMs;
  auto row = static_cast<int32_t>(std::trunc((ms % kPatternMs) / kRowMs));
  int32_t position = pattern * 64 + row - 32;
  if (position < 0) position = 0;
  MusicPosition result{position / 64, position % 64};
  if (ms > kTempoChange)
    result = {(ms - kTempoChange) / kLatePatternMs + 18, ((ms - kTempoChange) % kLatePatternMs) / kLateRowMs};
  return result;
}

const std::string& FramesPerSecondText() { return fpsText; }

void ResetFramesPerSecond() {
  frameCount = 0;
  lastFpsUpdate = 0;
  fpsValue.assign(1, '0');  // assign(const char*) trips a false -Wrestrict in g++ 12
  fpsText.clear();
}

void PrepareShow() {
  LoadAssets();
  glEnable(GL_NORMALIZE);
  demoTime = 0;
  ResetFramesPerSecond();
}

void ResetRunState() {
  quitFlag = 0;
  lastKeyCode = 0;
  debugFlag = 0;
  sceneFastPath = true;
  TexCacheReset();
}

void DrawShowFrame(int32_t T) {
  ClearWindowToLetterbox();
  demoTime = T;
  const MusicPosition position = TimeToPosition(T);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);

  const ScheduleRow& block = ScheduleRowFor(position.pattern);
  block.draw(Frame{T, T - block.start, position, demoAssets, sceneFastPath});

  glEnable(GL_TEXTURE_2D);
  UpdateFramesPerSecond(T);
  ApplySwapInterval();
  glDisable(GL_LIGHTING);
  glViewport(0, 0, screenWidth, screenHeight);
  glColor3f(1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  if (debugFlag) DrawDebugOverlay(T, position);
}

int32_t RunMainLoop(StartupTimes* startup) {
  int32_t frames = 0;
  while (quitFlag == 0 && demoTime < kShowLength) {
    DrawShowFrame(SYS_TimerGet());
    PresentFrame();
    if (++frames == 1 && startup) {
      startup->firstFrame = MillisecondsSinceProcessStart();
      LogStartupTimes(*startup);
    }
  }
  return frames;
}

int32_t PlayShow(int32_t startMs, int32_t* framesDrawn) {
  StartupTimes startup;
  startup.setupDone = MillisecondsSinceProcessStart();
  PrepareShow();
  startup.loaded = MillisecondsSinceProcessStart();
  startup.loadingPauses = loadingPauseMs;
  const bool sound = !demoSettings.noSound;
  if (sound) StartMusic("music.ogg");
  startup.musicStarted = MillisecondsSinceProcessStart();
  SYS_TimerReset();
  if (startMs > 0) {
    SYS_TimerSetAdjust(-startMs);
    if (sound) TSS_SetMusicTime(demoMusic, startMs);
  }
  int32_t frames = RunMainLoop(&startup);
  if (framesDrawn) *framesDrawn = frames;
  if (sound) StopMusic();
  CloseDemoWindow();
  return 0;
}
