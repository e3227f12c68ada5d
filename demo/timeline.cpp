// The main loop, the scene schedule, the frames-per-second text, the debug overlay with
// its seek keys, and the soundtrack's start and stop.
#include "demo/timeline.h"

#include <cmath>
#include <cstdio>

#include "demo/assets.h"
#include "demo/binding.h"
#include "demo/draw.h"
#include "demo/gl.h"
#include "demo/glu.h"
#include "demo/ife/ife.h"
#include "demo/scenes/scenes.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "framework/base/time.h"
#include "framework/window/WM.h"

int32_t screenWidth = 1024, screenHeight = 576;
int32_t demoTime = 0;
MusicPosition demoPosition{0, 0};
int32_t partTime = 0;
TSS_Music_t* demoMusic = nullptr;

namespace {

constexpr int32_t kPatternMs = 7007;
constexpr double kRowMs = 109.489;
constexpr int32_t kTempoChange = 127877;
constexpr int32_t kLatePatternMs = 9600, kLateRowMs = 150;
constexpr int32_t kFpsInterval = 200;
constexpr int kMaxGLErrorsPerFrame = 64;

struct SceneBlock {
  Scene scene;
  int32_t firstPattern;  // blocks run from their first pattern to the next block's
  int32_t base;
};

const SceneBlock kSchedule[] = {
    {Scene::Intro, 0, 0},           {Scene::Bodies, 2, 17521},     {Scene::Mosaic, 6, 45546},
    {Scene::Loft, 8, 59574},        {Scene::Shower, 10, 73586},    {Scene::Twist, 12, 87598},
    {Scene::Blur, 14, 101610},      {Scene::Cubes, 16, 115621},    {Scene::Greetings, 18, 127882},
    {Scene::EndPart, 22, 166280},
};

int32_t frameCount = 0;
int32_t lastFpsUpdate = 0;
std::string fpsValue = "0";
std::string fpsText;

float Ms(int32_t ms) { return static_cast<float>(ms); }

void Draw(const ife_interface& ife, float time) { IfeDraw(&ife, time); }

void DrawScene(Scene scene, int32_t T, const MusicPosition& position) {
  const DemoAssets& a = demoAssets;
  const float PT = Ms(partTime);
  switch (scene) {
    case Scene::Intro:
      Draw(a.whitefadein, Ms(T) / 8);
      if (T > 8800) Draw(a.intro, Ms(T - 8800) / 8);
      break;
    case Scene::Bodies:
      Draw(a.whitefadein, 1000);
      DrawBodies(T, position.pattern, position.row);
      Draw(a.whitefadein, (PT - 14000) / 14);
      Draw(a.brannoc, PT / 14);
      Draw(a.title, (PT - 14000) / 14);
      break;
    case Scene::Mosaic:
      DrawMosaic(T);
      Draw(a.layer[0], PT / 14);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      break;
    case Scene::Loft:
      Draw(a.bkg, 1000);
      DrawSelfSimilarLoft(T);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      Draw(a.layer[1], PT / 14);
      break;
    case Scene::Shower:
      Draw(a.bkg, 1000);
      DrawTrumpetShower(T);
      Draw(a.layer[2], 1000 - PT / 14);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      break;
    case Scene::Twist:
      Draw(a.bkg, 1000);
      DrawTwistingTrumpet(T);
      Draw(a.layer[3], PT / 14);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      break;
    case Scene::Blur:
      DrawBlurScene(T);
      Draw(a.layer[4], PT / 14);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      break;
    case Scene::Cubes:
      Draw(a.whitefadein, 1000);
      DrawCubeWall(T);
      Draw(a.whiteflash, PT);
      Draw(a.brannoc, 1000);
      break;
    case Scene::Greetings:
      Draw(a.bkg, 1000);
      DrawGreetings(T);
      Draw(a.csillag, Ms(partTime % 1200) / 1.2f);
      Draw(a.ostrel, Ms(partTime % 9600) / 9.6f);
      Draw(a.whiteflash, Ms(partTime % 9600));
      Draw(a.brannoc, 1000);
      break;
    case Scene::EndPart:
      Draw(a.endpart, Ms(T - 166280) / 7.2f);
      break;
  }
}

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

void SeekMusicToTimer() {
  if (demoMusic && !demoSettings.noSound) TSS_SetMusicTime(demoMusic, SYS_TimerGet());
}

void HandleSeekKeys() {
  switch (lastKeyCode) {
    case WMK_RIGHT: SYS_TimerSetAdjust(-1000); break;
    case WMK_LEFT: SYS_TimerSetAdjust(1000); break;
    case WMK_HOME: SYS_TimerReset(); break;
    case WMK_PAGEUP: SYS_TimerSetAdjust(5000); break;
    case WMK_PAGEDOWN: SYS_TimerSetAdjust(-5000); break;
    default: return;
  }
  SeekMusicToTimer();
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
  HandleSeekKeys();
}

void ApplySwapInterval() {
  if (wglSwapIntervalEXT) wglSwapIntervalEXT(demoSettings.vsync ? 1 : 0);
}

}  // namespace

void HandleDebugSeekKeys() { HandleSeekKeys(); }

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

Scene SceneForPattern(int32_t pattern) {
  Scene scene = kSchedule[0].scene;
  for (const SceneBlock& block : kSchedule)
    if (pattern >= block.firstPattern) scene = block.scene;
  return scene;
}

int32_t SceneBase(Scene scene) {
  for (const SceneBlock& block : kSchedule)
    if (block.scene == scene) return block.base;
  return 0;
}

int32_t LetterboxHeight(int32_t width) { return static_cast<int32_t>(std::nearbyint(width / 16.0 * 9.0)); }

void SetLetterboxViewport() {
  int32_t height = LetterboxHeight(screenWidth);
  glViewport(0, (screenHeight - height) / 2, screenWidth, height);
}

const std::string& FramesPerSecondText() { return fpsText; }

void ResetFramesPerSecond() {
  frameCount = 0;
  lastFpsUpdate = 0;
  fpsValue.assign(1, '0');  // assign(const char*) trips a false -Wrestrict in g++ 12
  fpsText.clear();
}

void StartMusic(const char* name) {
  if (TSS_Init(515) != 0) FatalError("Unable to initialise sound system.");
  demoMusic = TSS_NewMusic(0, name, 0);
  if (!demoMusic) FatalError("Unable to load music.");
  TSS_PlayMusic(demoMusic);
}

void StopMusic() {
  TSS_StopMusic(demoMusic);
  TSS_FreeMusic(&demoMusic);
  TSS_Done();
}

void DrawShowFrame(int32_t T) {
  glViewport(0, 0, screenWidth, screenHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetLetterboxViewport();
  demoTime = T;
  demoPosition = TimeToPosition(T);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);

  Scene scene = SceneForPattern(demoPosition.pattern);
  partTime = T - SceneBase(scene);
  DrawScene(scene, T, demoPosition);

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
  if (debugFlag) DrawDebugOverlay(T, demoPosition);
}

void PresentFrame() {
  wmSwapBuffers(demoWindow);
  lastKeyCode = 0;
  wmProcessEvents();
  // Bounded, so that a lost context that answers errors forever cannot hold the loop.
  int written = 0;
  for (; written < kMaxGLErrorsPerFrame; ++written) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
    printf("GL_ERROR:%s\n", text ? reinterpret_cast<const char*>(text) : "");
  }
  if (written) fflush(stdout);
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
  LoadAssets();
  startup.loaded = MillisecondsSinceProcessStart();
  startup.loadingPauses = loadingPauseMs;
  glEnable(GL_NORMALIZE);
  demoTime = 0;
  ResetFramesPerSecond();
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
