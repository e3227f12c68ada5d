// The loading screen: every step pauses its full 10 ms, and every step draws the loading
// animation again into the new back buffer after presenting, on either drawing path.
#include <SDL.h>

#include "framework/window/wm_window.h"
#include "tests/demo/show/show_fixture.h"

namespace {

using show_fixture::Rgb;
using show_fixture::ShowTest;

// Window events during a loading step: the first one takes a while (a slow step), and
// each one leaves the back buffer red, as a swap may leave it anything.
int32_t SlowEventThatSpoilsTheBackBuffer(wm_event_t*) {
  static bool slept = false;
  if (!slept) {
    SDL_Delay(40);
    slept = true;
  }
  glViewport(0, 0, screenWidth, screenHeight);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  return 0;
}

void PushKey(wm_window_t* window) {
  SDL_Event event = {};
  event.type = SDL_KEYUP;
  event.key.windowID = SDL_GetWindowID(window->handle);
  event.key.state = SDL_RELEASED;
  event.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&event);
}

class LoadingTest : public ShowTest {};

TEST_F(LoadingTest, EveryStepPausesItsFullTenMilliseconds) {
  OpenWindow(320, 180);
  wmOptions(demoWindow, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&SlowEventThatSpoilsTheBackBuffer));
  PushKey(demoWindow);  // taken by the first step's message processing
  PrepareShow();
  EXPECT_EQ(loadingSteps, LoadStepCount());
  EXPECT_EQ(loadingPauseMs, 10 * LoadStepCount()) << "a slow step must not eat the later steps' pauses";
}

TEST_F(LoadingTest, StepDrawsTheAnimationAgainIntoTheNewBackBuffer) {
  const Rgb loadingGrey{90, 90, 90};  // the fixture's loading animation: a grey bar in the middle
  for (bool fastPath : {true, false}) {
    OpenAndLoad(320, 180);
    sceneFastPath = fastPath;
    wmOptions(demoWindow, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&SlowEventThatSpoilsTheBackBuffer));
    PushKey(demoWindow);
    LoadStep();
    glReadBuffer(GL_BACK);
    EXPECT_EQ(Pixel(160, 90), loadingGrey) << (fastPath ? "fast path" : "immediate");
    EXPECT_EQ(Pixel(5, 90), (Rgb{255, 0, 0})) << "outside the bar the spoiled buffer shows";
    CloseDemoWindow();
  }
  sceneFastPath = true;
}

}  // namespace
