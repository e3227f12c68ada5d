// Test helpers for the widget engine and the dialogs: headless video when there is no
// display, the base library with its log in a fresh directory, the window manager, the
// font renderer and the image loader started, the DejaVu fonts beside the descriptions
// under the names the pack gives them, and input pushed into SDL's queue.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/list.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/widgets/widget-internal.h"
#include "framework/widgets/widget.h"
#include "framework/window/WM.h"
#include "framework/window/gl_stub.h"
#include "framework/window/wm_window.h"
#include "tests/support/base_run.h"

inline void UseOffscreenVideoWithoutDisplay() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

inline void CopyDialogFonts(const std::filesystem::path& dir) {
  const std::filesystem::path fonts = "/usr/share/fonts/truetype/dejavu";
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    std::filesystem::copy_file(fonts / name, dir / name, std::filesystem::copy_options::overwrite_existing);
}

// Input for a shown window, delivered by the next wmProcessEvents.
inline void PushMouseButton(wm_window_t* window, int32_t x, int32_t y, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = SDL_GetWindowID(window->handle);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}
inline void PushClick(wm_window_t* window, int32_t x, int32_t y) {
  PushMouseButton(window, x, y, true);
  PushMouseButton(window, x, y, false);
}
inline void PushMotion(wm_window_t* window, int32_t x, int32_t y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = SDL_GetWindowID(window->handle);
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}
inline void PushKey(wm_window_t* window, SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = SDL_GetWindowID(window->handle);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  SDL_PushEvent(&event);
}
inline void PushKeyRelease(wm_window_t* window, SDL_Scancode scancode) {
  PushKey(window, scancode, true);
  PushKey(window, scancode, false);
}
inline void PushClose(wm_window_t* window) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(window->handle);
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}

// The set's widgets in document order.
inline std::vector<wdg_widget_t*> Widgets(wdg_set_t* set) {
  std::vector<wdg_widget_t*> widgets;
  for (SYS_List_t* node = set; node; node = node->next) widgets.insert(widgets.begin(), static_cast<wdg_widget_t*>(node->item));
  return widgets;
}

// Draws the set into the back buffer without presenting it and reads pixels back
// (RGBA, rows top to bottom).
struct DrawnFrame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int32_t x, int32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};
inline DrawnFrame DrawAndRead(wdg_set_t* set) {
  DrawnFrame frame;
  wm_window_t* window = wdgGetWindow(set);
  if (!window || !wmMakeCurrent(window)) return frame;
  for (wdg_widget_t* widget : Widgets(set)) wdgSendEvent(widget, WDG_EV_DRAW);
  glFinish();
  frame.width = int32_t(wmOptions(window, WM_OPT_WIDTH, 0));
  frame.height = int32_t(wmOptions(window, WM_OPT_HEIGHT, 0));
  std::vector<uint8_t> bottomUp(size_t(frame.width) * frame.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  frame.rgba.resize(bottomUp.size());
  size_t row = size_t(frame.width) * 4;
  for (int32_t y = 0; y < frame.height; ++y)
    std::copy_n(&bottomUp[size_t(frame.height - 1 - y) * row], row, &frame.rgba[size_t(y) * row]);
  return frame;
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenVideoWithoutDisplay();
    dir_ = std::make_unique<TempDir>();
    run_ = std::make_unique<BaseRun>(Arguments());
    CopyDialogFonts(dir_->path());
    ASSERT_EQ(wmInit(), 0) << Log();
    ASSERT_EQ(ftInit(), 0);
    txInit(nullptr);
    txOptions(TX_OPT_COLOUR_ORDER, 1);
    wdgInit();
  }
  void TearDown() override {
    for (wdg_set_t*& set : sets_)
      if (set) wdgUnload(&set);
    sets_.clear();
    ftDone();
    wmDone();
    run_.reset();
    dir_.reset();
  }
  virtual std::vector<std::string> Arguments() const { return {"-v"}; }

  // Loads a description from memory; the fixture unloads it at the end.
  wdg_set_t* Load(const std::string& description) {
    wdg_set_t* set = wdgLoad(WDG_SOURCE_MEMORY, description.c_str());
    if (set) sets_.push_back(set);
    return set;
  }
  void Forget(wdg_set_t* set) { std::erase(sets_, set); }
  std::string Log() const { return ReadText(dir_->path() / "debug.log"); }
  const std::filesystem::path& Dir() const { return dir_->path(); }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> run_;
  std::vector<wdg_set_t*> sets_;
};
