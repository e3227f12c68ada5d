// Layout of the window record, shared by the window manager and the GL context set-up.
// Callers outside framework/window hold wm_window_t as an opaque pointer.
#pragma once
#include <cstdint>

#include "framework/window/WM.h"

struct SDL_Window;

// Win32 style bits kept in the record: the decoration bits of a new window and the
// sizing-frame bit that the resizable option sets. On SDL a window without WS_BORDER and
// WS_DLGFRAME has no border, and WS_THICKFRAME makes it resizable.
enum : uint32_t {
  WM_WS_POPUP = 0x80000000u,
  WM_WS_VISIBLE = 0x10000000u,
  WM_WS_BORDER = 0x00800000u,
  WM_WS_DLGFRAME = 0x00400000u,
  WM_WS_SYSMENU = 0x00080000u,
  WM_WS_THICKFRAME = 0x00040000u,
  WM_WS_MINIMIZEBOX = 0x00020000u,
  WM_WS_DECORATION = 0x90CE0000u,
};

// The pixel format asked for every window: the fields of a Win32 pixel format descriptor
// that the set-up fills; all others are zero.
struct wm_pixelformat_t {
  int32_t size;       // 40
  int32_t version;    // 1
  uint32_t flags;     // WM_PFD_FLAGS
  int32_t pixelType;  // 0: RGBA
  int32_t colorBits, alphaBits, depthBits, stencilBits;
};
enum : uint32_t { WM_PFD_FLAGS = 0x25u };  // support OpenGL, draw to window, double buffer

struct wm_window_t {
  SDL_Window* handle;  // null until the window is shown
  int32_t x, y, width, height;
  int32_t fullscreen;
  int32_t noBorder;
  int32_t resizable;
  uint32_t style;
  int32_t hideCursor;
  int32_t lastMouseX, lastMouseY;
  int32_t leftDown, middleDown, rightDown;
  wm_pixelformat_t pixelFormat;
  SDL_Window* dc;  // the window whose GL context is used (set when the context is made)
  int32_t pixelFormatIndex;
  void* glContext;  // SDL_GLContext
  int32_t pixelFormatSet;
  wm_callback_t callback;
  char* title;
  void* userData;
  uint32_t windowId;  // SDL's id of handle, to match events to the record
};

// Returns the shown windows that went full screen for a display mode to the desktop
// (called when the mode is restored).
void wmLeaveDisplayMode();
