// velmora-scene render and view: a window with the engine's GL layer, the scene with its
// textures (and a particle pool of the effect player's size), frames in the player's order.
#include "tools/scene/draw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/scene/file.h"
#include "engine/scene/particles.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render.h"
#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/time.h"
#include "framework/window/WM.h"
#include "runtime/capture.h"
#include "runtime/gl.h"
#include "tools/scene/describe.h"
#include "tools/scene/texture_folder.h"

namespace {

constexpr int32_t kParticlePool = 5000;  // the pool the effect player's project loader makes
// Scene time is counted in milliseconds, so one press of an arrow key moves it by one second.
constexpr int32_t kSeekMs = 1000;
// Letter keys along their keyboard rows (WM.h numbers the rows).
constexpr int32_t kKeyS = WMK_A + 1, kKeyF = WMK_A + 3, kKeyW = WMK_Q + 1, kKeyP = WMK_P;

// Filled by keepFailure, and read right after a failed call that hands back no EngineError of its
// own, such as LoadSceneTextures.
std::string failureText;  // text of the last framework failure
// A null text becomes an empty string, because a std::string must not be assigned from a null
// pointer.
void keepFailure(int32_t, const char* text) { failureText = text ? text : ""; }

// Returns the bad-input status so that a caller can print and leave in one statement; open uses
// the same value to mark the session as not ready.
int reportFailure(const std::string& what) {
  fprintf(stderr, "velmora-scene: %s\n", what.c_str());
  return kDrawBadInput;
}

std::string textureFolder(const DrawOptions& options) {
  if (!options.textures.empty()) return options.textures;
  return TexturesBeside(options.scene);
}

// The window, the engine's GL layer and the loaded scene, for one command.
class DrawSession {
 public:
  // A failed open leaves the object built but not ready, so a command has to ask Ready() before it
  // uses the scene. The destructor still cleans up what was opened.
  DrawSession(const DrawOptions& options, bool particles) { ready_ = open(options, particles) == kDrawDone; }
  // Undoes open in reverse, with the flags telling how far it got. Textures and scene go first,
  // while the window's GL context still exists.
  ~DrawSession() {
    if (textured_) ReleaseSceneTextures(&scene_);
    if (loaded_) ReleaseScene(&scene_);
    if (glStarted_) StopSceneGLProgram();
    if (window_) wmDestroyWindow(window_);
    wmDone();
  }
  // A copy would release the same scene and window a second time.
  DrawSession(const DrawSession&) = delete;
  DrawSession& operator=(const DrawSession&) = delete;

  bool Ready() const { return ready_; }
  _3DK_SCENE* Scene() { return &scene_; }
  wm_window_t* Window() { return window_; }

 private:
  int open(const DrawOptions& options, bool particles) {
    // The final 0 keeps a driver already set in the environment. This has to come before wmInit,
    // which starts the window system.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    errSetCallback(keepFailure);
    if (wmInit() != 0) return reportFailure("cannot start the window manager");
    window_ = wmNewWindow(0, 0, options.width, options.height);
    if (window_) wmOptions(window_, WM_OPT_TITLE, reinterpret_cast<intptr_t>("velmora-scene"));
    // Covers both a window that could not be made and one that could not be shown.
    if (!window_ || wmShowWindow(window_) != 0)
      return reportFailure("cannot open a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                           " window with a GL context");
    if (EngineError error; StartSceneGLProgram(&error) != 0) return reportFailure(error.what);
    glStarted_ = true;
    sceneGLSettings.immediate = options.immediate;
    glViewport(0, 0, options.width, options.height);
    if (EngineError error; LoadScene(&scene_, options.scene.c_str(), &error) != 0)
      return reportFailure(EngineErrorText(error));
    loaded_ = true;
    // cameraTrackLength reads the last key of both tracks, so neither may be empty.
    if (scene_.camposcount == 0 || scene_.camtargetcount == 0)
      return reportFailure(options.scene + ": no camera position or target track, nothing to draw");
    // Only the first finding is printed, and the scene is turned down before its textures are
    // loaded.
    if (const std::vector<std::string> broken = NonFiniteFindings(scene_); !broken.empty())
      return reportFailure(options.scene + ": " + broken.front() + ", nothing can be drawn");
    if (LoadSceneTextures(&scene_, textureFolder(options).c_str()) != 0) return reportFailure(failureText);
    textured_ = true;
    if (particles && CreateParticlePool(&scene_, kParticlePool) != 0) return reportFailure(failureText);
    return kDrawDone;
  }

  wm_window_t* window_ = nullptr;
  _3DK_SCENE scene_{};
  bool glStarted_ = false, loaded_ = false, textured_ = false, ready_ = false;
};

// What the view window's events ask for.
struct ViewInput {
  // The event callback fills these fields during wmProcessEvents, and the next pass of
  // ViewCommand's loop uses them up. Seeks add up between two frames, while of several clicks only
  // the last one counts.
  bool quit = false, paused = false;
  int32_t seekMs = 0;
  bool pick = false;
  int32_t pickX = 0, pickY = 0;
  SceneFrameOptions* frame = nullptr;
};
// Global because the callback receives nothing but the event.
ViewInput viewInput;

void onKey(int32_t code) {
  SceneFrameOptions& frame = *viewInput.frame;
  switch (code) {
    case WMK_ESCAPE: viewInput.quit = true; break;
    case WMK_SPACE: viewInput.paused = !viewInput.paused; break;
    case WMK_LEFT: viewInput.seekMs -= kSeekMs; break;
    case WMK_RIGHT: viewInput.seekMs += kSeekMs; break;
    case kKeyS: frame.shadows = !frame.shadows; break;
    case kKeyP: frame.particles = !frame.particles; break;
    case kKeyF: frame.flares = !frame.flares; break;
    case kKeyW: frame.wireframe = !frame.wireframe; break;
    default: break;
  }
}

int32_t onViewEvent(wm_event_t* event) {
  // Only presses count; a release would otherwise switch the same flag straight back.
  if (event->type == WM_EV_KEY && event->key.action == WM_KEY_PRESS) onKey(event->key.code);
  if (event->type == WM_EV_CONF && event->conf.what == WM_CONF_CLOSE) viewInput.quit = true;
  if (event->type == WM_EV_MOUSE && event->mouse.action == WM_MOUSE_LEFT_DOWN) {
    viewInput.pick = true;
    viewInput.pickX = event->mouse.x;
    viewInput.pickY = event->mouse.y;
  }
  return 0;
}

// Length of the camera track: the later of its two last key times.
float cameraTrackLength(const _3DK_SCENE* scene) {
  // Needs at least one key in each track, which open has checked. Last keys at 2000 and 1500 give
  // a length of 2000.
  return static_cast<float>(std::max(scene->campos[scene->camposcount - 1].frame,
                                     scene->camtarget[scene->camtargetcount - 1].frame));
}

void printPick(_3DK_SCENE* scene, float time) {
  sceneSettings.pickx = viewInput.pickX;
  sceneSettings.picky = viewInput.pickY;
  const int32_t picked = PickObject(scene, time);
  if (picked == _3DK_NO_PICK) {
    printf("no object\n");
  } else {
    // The name is printed by its stored length, so it needs no terminating zero.
    printf("%d %.*s\n", picked, int(scene->objects[picked].name.length), scene->objects[picked].name.text);
  }
  // Flushed so that a reader on a pipe gets the line while the window is still open.
  fflush(stdout);
  viewInput.pick = false;
}

}  // namespace

int RenderCommand(const DrawOptions& options, const std::string& out) {
  DrawSession session(options, options.particleRuns > 0);
  if (!session.Ready()) return kDrawBadInput;
  _3DK_SCENE* scene = session.Scene();
  SceneFrameOptions frame = options.frame;
  // The run count decides here, whatever the particle switch in the caller's frame options says.
  frame.particles = options.particleRuns > 0;
  MeasureSceneFlares(scene, options.time, frame);
  // Each run draws the whole frame at the same scene time; with 0 runs the frame is still drawn
  // once.
  for (int32_t run = 0; run < std::max(1, options.particleRuns); ++run) DrawSceneFrame(scene, options.time, frame);
  DrawSceneOverlays(scene, options.time, frame);
  if (SaveFramePng(out.c_str(), options.width, options.height) != 0) return reportFailure("cannot write " + out);
  return kDrawDone;
}

// The options are taken by value because the keys switch the flags of this copy while the scene
// plays.
int ViewCommand(DrawOptions options) {
  DrawSession session(options, true);
  if (!session.Ready()) return kDrawBadInput;
  _3DK_SCENE* scene = session.Scene();
  viewInput = ViewInput{};
  // Must be set before the callback is installed, since onKey follows this pointer unchecked.
  viewInput.frame = &options.frame;
  wmOptions(session.Window(), WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&onViewEvent));
  const float length = cameraTrackLength(scene);
  // Started after loading, so the time spent on files does not count as playing time.
  SYS_TimerReset();
  int32_t last = SYS_TimerGet();
  float time = 0;
  for (int32_t frames = 0; !viewInput.quit && (options.maxFrames == 0 || frames < options.maxFrames); ++frames) {
    const int32_t now = SYS_TimerGet();
    // A pause stops only the clock: two presses of Right while paused still move the time by 2000.
    time += static_cast<float>((viewInput.paused ? 0 : now - last) + viewInput.seekMs);
    // Updated during a pause too, or the whole pause would be added on resuming.
    last = now;
    viewInput.seekMs = 0;
    // fmod keeps the sign, so a second round brings times before the start into range: with length
    // 2000, -500 becomes 1500 and 2300 becomes 300. A length of zero is left out because fmod by
    // zero gives NaN.
    if (length > 0) time = std::fmod(std::fmod(time, length) + length, length);  // the track plays in a loop
    if (viewInput.pick) printPick(scene, time);
    MeasureSceneFlares(scene, time, options.frame);
    DrawSceneFrame(scene, time, options.frame);
    DrawSceneOverlays(scene, time, options.frame);
    wmSwapBuffers(session.Window());
    wmProcessEvents();
  }
  return kDrawDone;
}
