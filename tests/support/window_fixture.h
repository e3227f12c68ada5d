// Test helpers for the window manager: headless video when there is no display, the base
// library running with its log in a temporary directory, events pushed into SDL's queue
// and a callback that records what arrives.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/window/WM.h"
#include "framework/window/wm_window.h"
#include "tests/support/base_run.h"

// SDL's offscreen driver (EGL on Mesa llvmpipe) stands in for a display that is not there.
inline void UseOffscreenVideoWithoutDisplay() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// Events that reached the recording callback, newest last.
inline std::vector<wm_event_t>& RecordedEvents() {
  static std::vector<wm_event_t> events;
  return events;
}
inline int32_t RecordEvent(wm_event_t* event) {
  RecordedEvents().push_back(*event);
  return 0;
}

// The base library with the log on ("-v", so "debug.log" in a fresh directory) and, when
// asked, the window manager started.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenVideoWithoutDisplay();
    dir_ = std::make_unique<TempDir>();
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{"-v"});
    RecordedEvents().clear();
    if (StartsWindowManager()) {
      ASSERT_EQ(wmInit(), 0) << Log();
    }
  }
  void TearDown() override {
    for (wm_window_t* window : windows_) wmDestroyWindow(window);
    windows_.clear();
    if (StartsWindowManager()) wmDone();
    run_.reset();
    dir_.reset();
  }
  virtual bool StartsWindowManager() const { return true; }

  // A window that the fixture destroys at the end.
  wm_window_t* NewWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    wm_window_t* window = wmNewWindow(x, y, width, height);
    if (window) windows_.push_back(window);
    return window;
  }
  wm_window_t* ShownWindow(int32_t width = 64, int32_t height = 48) {
    wm_window_t* window = NewWindow(0, 0, width, height);
    if (!window || wmShowWindow(window) != 0) return nullptr;
    wmOptions(window, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&RecordEvent));
    wmProcessEvents();  // the events of showing the window
    RecordedEvents().clear();
    return window;
  }
  void Forget(wm_window_t* window) { std::erase(windows_, window); }

  std::string Log() const { return ReadText(dir_->path() / "debug.log"); }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> run_;
  std::vector<wm_window_t*> windows_;
};

inline SDL_Window* SdlWindow(wm_window_t* window) { return window->handle; }
inline uint32_t SdlWindowId(wm_window_t* window) { return SDL_GetWindowID(window->handle); }
