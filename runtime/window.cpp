// The window unit: the demo window, its events, the screen size and letterbox, and the
// presentation of a finished frame.
#include "runtime/window.h"

#include <cmath>
#include <cstdio>

#include "framework/window/dm.h"
#include "runtime/binding.h"
#include "runtime/gl.h"
#include "runtime/glu.h"

wm_window_t* demoWindow = nullptr;
int32_t screenWidth = 1024, screenHeight = 576;
SetupDialog_t demoSetupDialog = nullptr;

namespace {

constexpr int kMaxGLErrorsPerFrame = 64;
const uint32_t kOptionVsync = 200;  // recorded by nobody: vertical sync is set per frame

void StartWindowManager() {
  if (wmInit() != 0) FatalError("WM initialization error.");
}

void RestoreVideoMode() { wmRestoreVideoMode(); }

// Sets only size and mode. The vsync field keeps the value it already had, and CreateDemoWindow
// hands that on.
void DefaultDialogChoices() {
  demoSettings.width = 1024;
  demoSettings.height = 576;
  demoSettings.fullScreen = 0;
}

// One clear reaches only the current back buffer. The swap in each pass brings up the next buffer,
// so several passes leave no old picture in the chain.
void ClearFrames(int count) {
  for (int i = 0; i < count; ++i) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wmSwapBuffers(demoWindow);
  }
}

}  // namespace

void RegisterWindowUnit() {
  RegisterInitCall("Window manager ...", kSlotWindowManager, StartWindowManager);
  RegisterExitCall("Uninit window manager ...", kSlotWindowManager, nullptr);
  SetWindowCloser(CloseDemoWindow, RestoreVideoMode);
}

void CreateDemoWindow(const char* title, int32_t* width, int32_t* height, int32_t* fullScreen) {
  LogLine("creatwindow");
  if (demoSetupDialog)
    demoSetupDialog();
  else
    DefaultDialogChoices();
  LogLine("creatwindow2");
  *width = demoSettings.width;
  *height = demoSettings.height;
  *fullScreen = demoSettings.fullScreen;

  int32_t x = 0, y = 0;
  // Centres a windowed demo: on a 1920 x 1080 desktop, 1024 x 576 gives x = 448 and y = 252. A
  // window larger than the desktop gets a negative origin, and full screen stays at 0, 0.
  if (!*fullScreen) {
    x = (static_cast<int32_t>(wmOptions(nullptr, WM_OPT_SCREEN_W, 0)) - *width) / 2;
    y = (static_cast<int32_t>(wmOptions(nullptr, WM_OPT_SCREEN_H, 0)) - *height) / 2;
  }
  demoWindow = wmNewWindow(x, y, *width, *height);
  if (!demoWindow) FatalError("Unable to create window.");
  wmOptions(demoWindow, WM_OPT_TITLE, reinterpret_cast<intptr_t>(title));
  // Set before wmShowWindow, so that events raised while the window appears already have a
  // handler.
  wmOptions(demoWindow, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&OnWindowEvent));
  LogLine(" - set view mode.");
  if (*fullScreen) {
    wmOptions(demoWindow, WM_OPT_HIDECURSOR, 1);
    wmSetVideoMode(*width, *height, 32, 0.0f);
  }
  // Without a window and its context nothing can be drawn.
  if (wmShowWindow(demoWindow) != 0) FatalError("Unable to create window.");
  // Has to follow wmShowWindow, because GL extensions can be queried only with a current context.
  glInitExt();
  wmOptions(demoWindow, kOptionVsync, demoSettings.vsync);
  ClearFrames(4);
  if (*fullScreen) {
    wmOptions(demoWindow, WM_OPT_NOBORDER, 1);
    wmOptions(demoWindow, WM_OPT_FULLSCREEN, 1);
  }
}

void CloseDemoWindow() {
  wmHideWindow(demoWindow);
  wmDestroyWindow(demoWindow);
  demoWindow = nullptr;
}

int32_t OnWindowEvent(wm_event_t* event) {
  switch (event->type) {
    case WM_EV_KEY:
      // Set on press and release alike, while lastKeyPress changes only on a press. Escape
      // therefore also quits on its release.
      lastKeyCode = event->key.code;
      if (event->key.action == WM_KEY_PRESS) lastKeyPress = event->key.code;
      if (event->key.code == WMK_ESCAPE) quitFlag = -1;
      break;
    case WM_EV_CONF:
      if (event->conf.what == WM_CONF_CLOSE) {
        quitFlag = -1;
      } else if (event->conf.what == WM_CONF_SIZE) {
        // glViewport acts on the current context, so the window that changed size must be made
        // current first.
        wmMakeCurrent(event->window);
        glViewport(0, 0, event->conf.width, event->conf.height);
      }
      break;
    default:
      break;
  }
  return 0;
}

// With the default rounding mode, 1024 gives 576, 1000 gives 562.5 and so 562, and 1016 gives
// 571.5 and so 572.
int32_t LetterboxHeight(int32_t width) { return static_cast<int32_t>(std::nearbyint(width / 16.0 * 9.0)); }

void SetLetterboxViewport() {
  int32_t height = LetterboxHeight(screenWidth);
  // In a 1024 x 768 window the band is 576 high and starts at y = 96. A window flatter than 16:9
  // gets a negative y, which cuts the band equally at top and bottom.
  glViewport(0, (screenHeight - height) / 2, screenWidth, height);
}

void ClearWindowToLetterbox() {
  glViewport(0, 0, screenWidth, screenHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetLetterboxViewport();
}

void OpenShowWindow() {
  // These starting values are never used: CreateDemoWindow writes all three before it reads them.
  int32_t width = 800, height = 600, fullScreen = 0;
  CreateDemoWindow("Velmora", &width, &height, &fullScreen);
  screenWidth = width;
  screenHeight = height;
}

void PresentFrame() {
  wmSwapBuffers(demoWindow);
  // The codes are cleared before the event pump, so after this call they hold only keys from this
  // pump. Clearing them afterwards would lose those keys.
  lastKeyCode = 0;
  lastKeyPress = 0;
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
