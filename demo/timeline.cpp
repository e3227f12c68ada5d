// The main loop, the frame routine around the schedule's scene blocks, the frames-per-second
// text, the debug overlay with its seek keys, and the soundtrack's start and stop.
#include "demo/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "demo/assets.h"
#include "demo/scenes/scenes.h"
#include "framework/base/time.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/draw.h"
#include "runtime/gl.h"
#include "runtime/glstate.h"
#include "runtime/glu.h"
#include "runtime/music.h"
#include "runtime/startup.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

// Turns a time into a pattern and row, has the schedule's row for that pattern draw its block,
// then puts the frame count and overlay on top. DrawShowFrame stores its time in demoTime, which
// RunMainLoop tests to end the show. PlayShow loads and warms up before it starts the music and
// resets the timer, so loading takes no show time. The warm-up uses the same frame routine, which
// is why it saves and restores the shared state around it.
int32_t demoTime = 0;

namespace {

constexpr int32_t kPatternMs = 7007;
constexpr double kRowMs = 109.489;
constexpr int32_t kTempoChange = 127877;
constexpr int32_t kLatePatternMs = 9600, kLateRowMs = 150;
constexpr int32_t kFpsInterval = 200;
constexpr int32_t kSceneSearchStepMs = 10;  // the step in which the warm-up looks for each block's start

struct FramesPerSecond {
  int32_t frames = 0;
  int32_t lastUpdate = 0;
  std::string value = "0";
  std::string text;
};
FramesPerSecond fps;

void UpdateFramesPerSecond(int32_t T) {
  ++fps.frames;
  if (T - fps.lastUpdate >= kFpsInterval) {
    char value[64];
    // Divides by the time that really passed, not by the nominal interval: 10 frames in 250 ms
    // give 40.00.
    snprintf(value, sizeof value, "%2.2f", 1000.0 * fps.frames / (T - fps.lastUpdate));
    fps.value = value;
    fps.lastUpdate = T;
    fps.frames = 0;
  }
  fps.text = "FPS : [" + fps.value + "]";
  fps.text.push_back('\0');
}

// What a frame changes outside GL and the show's textures: the show time, the
// frames-per-second count and the trumpet's working vertices; and the last key, which a
// frame drawn ahead must not act on as a seek key. Held from construction, put back on
// destruction.
class SavedShowState {
 public:
  SavedShowState() : time_(demoTime), keyCode_(lastKeyCode), fps_(fps) {
    const DemoMesh& trumpet = demoAssets.trumpet;
    if (trumpet.working) working_.assign(trumpet.working, trumpet.working + 3 * trumpet.vertexCount);
    lastKeyCode = 0;
  }
  ~SavedShowState() {
    demoTime = time_;
    lastKeyCode = keyCode_;
    fps = fps_;
    // Without working vertices the vector is empty and the copy touches nothing, so a null
    // destination does no harm.
    std::copy(working_.begin(), working_.end(), demoAssets.trumpet.working);
  }
  SavedShowState(const SavedShowState&) = delete;
  SavedShowState& operator=(const SavedShowState&) = delete;

 private:
  int32_t time_, keyCode_;
  FramesPerSecond fps_;
  std::vector<float> working_;
};

void DrawDebugOverlay(int32_t T, const MusicPosition& position) {
  glColor3f(1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, demoAssets.fontTexture);
  glEnable(GL_TEXTURE_2D);
  std::string line = std::to_string(T) + " frame : " + std::to_string(T / 40) + " " + fps.text + " " +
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
  // Taking off 32 rows puts each change half a pattern late. At 10510 ms the sum is 64 + 31 - 32 =
  // 63, still pattern 0; at 10511 ms it is 64, pattern 1 row 0. Before 3504 ms the sum is negative
  // and is held at 0.
  int32_t position = pattern * 64 + row - 32;
  if (position < 0) position = 0;
  MusicPosition result{position / 64, position % 64};
  // The late grid replaces the result outright: 127877 ms still gives pattern 17 row 47, and
  // 127878 ms gives pattern 18 row 0.
  if (ms > kTempoChange)
    result = {(ms - kTempoChange) / kLatePatternMs + 18, ((ms - kTempoChange) % kLatePatternMs) / kLateRowMs};
  return result;
}

const std::string& FramesPerSecondText() { return fps.text; }

void ResetFramesPerSecond() {
  fps.frames = 0;
  fps.lastUpdate = 0;
  fps.value.assign(1, '0');  // assign(const char*) trips a false -Wrestrict in g++ 12
  fps.text.clear();
}

// Walks the show in 10 ms steps and draws only when the schedule row changes. The two saved states
// are put back by their destructors on return, after the texture image is restored and GL has
// finished.
int32_t WarmShowScenes() {
  const SavedShowState show;
  const SavedGLState gl;
  const TextureImage buf0 = SaveTextureImage(demoAssets.buf0);
  int32_t drawn = 0;
  const ScheduleRow* previous = nullptr;
  for (int32_t ms = 0; ms < kShowLength; ms += kSceneSearchStepMs) {
    const ScheduleRow* row = &ScheduleRowFor(TimeToPosition(ms).pattern);
    if (row == previous) continue;
    previous = row;
    DrawShowFrame(ms);
    ++drawn;
  }
  RestoreTextureImage(buf0);
  glFinish();
  return drawn;
}

void PrepareShow() {
  LoadAssets();
  WarmShowScenes();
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

// Sets lighting, texturing and colour before the block and resets viewport, matrices and depth
// test after it, so neither the next block nor the overlay depends on what a block left behind.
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
  // demoTime is the time of the frame drawn last, so the frame that first reaches kShowLength is
  // still drawn and presented.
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
  // Timer and soundtrack are moved by the same amount, so picture and sound start together.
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
