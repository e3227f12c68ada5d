// Window manager: top-level windows that each carry an OpenGL context, one fixed-layout
// event record for key, mouse and window events, and one event callback per window.
// Built on SDL2 video; SDL events become wm_event_t records inside wmProcessEvents.
// All operations clear the last error on entry and set an error code before failing.
#pragma once
#include <cstdint>

#include "framework/window/dm.h"

// Error codes of the window manager.
enum {
  WM_ERR_GL = 3001,          // GL library, GL entry points or GL context could not be set up
  WM_ERR_CREATE = 3005,      // OS window could not be created
  WM_ERR_NO_WINDOW = 3006,   // option that needs a window given a null window
  WM_ERR_VIDEOMODE = 3007,   // display mode could not be switched
  WM_ERR_REGISTER = 3008,    // the windowing system could not be started
};

// Event types (wm_event_t::type).
enum { WM_EV_KEY = 0, WM_EV_MOUSE = 1, WM_EV_CONF = 2 };
// Key actions (wm_key_t::action).
enum { WM_KEY_PRESS = 6, WM_KEY_RELEASE = 7 };
// Window events (wm_conf_t::what).
enum { WM_CONF_CLOSE = 5, WM_CONF_SIZE = 12 };
// Mouse button actions (wm_mouse_t::action).
enum {
  WM_MOUSE_MOTION = 0,
  WM_MOUSE_LEFT_DOWN = 1,
  WM_MOUSE_RIGHT_DOWN = 2,
  WM_MOUSE_MIDDLE_DOWN = 3,
  WM_MOUSE_LEFT_UP = 4,
  WM_MOUSE_RIGHT_UP = 5,
  WM_MOUSE_MIDDLE_UP = 6,
};

// Key codes: numbered along the rows of a physical keyboard. Codes 14, 92 to 94, 96, 97,
// 103 to 106 are never produced; keys without a code report 0.
enum {
  WMK_NONE = 0,
  WMK_ESCAPE = 1,
  WMK_F1 = 2,  // F1 to F12 are 2 to 13
  WMK_F12 = 13,
  WMK_SCROLLLOCK = 15,
  WMK_PAUSE = 16,
  WMK_GRAVE = 17,
  WMK_1 = 18,  // digits 1 to 9 are 18 to 26
  WMK_9 = 26,
  WMK_0 = 27,
  WMK_MINUS = 28,
  WMK_EQUALS = 29,
  WMK_BACKSPACE = 30,
  WMK_INSERT = 31,
  WMK_HOME = 32,
  WMK_PAGEUP = 33,
  WMK_NUMLOCK = 34,
  WMK_KP_DIVIDE = 35,
  WMK_KP_MULTIPLY = 36,
  WMK_KP_MINUS = 37,
  WMK_TAB = 38,
  WMK_Q = 39,  // Q W E R T Y U I O P are 39 to 48
  WMK_P = 48,
  WMK_LEFTBRACKET = 49,
  WMK_RIGHTBRACKET = 50,
  WMK_ENTER = 51,
  WMK_DELETE = 52,
  WMK_END = 53,
  WMK_PAGEDOWN = 54,
  WMK_KP_7 = 55,
  WMK_KP_8 = 56,
  WMK_KP_9 = 57,
  WMK_KP_PLUS = 58,
  WMK_CAPSLOCK = 59,
  WMK_A = 60,  // A S D F G H J K L are 60 to 68
  WMK_L = 68,
  WMK_SEMICOLON = 69,
  WMK_APOSTROPHE = 70,
  WMK_NONUSBACKSLASH = 71,
  WMK_KP_4 = 72,
  WMK_KP_5 = 73,
  WMK_KP_6 = 74,
  WMK_LSHIFT = 75,  // in the key table, never produced: both Shift keys give WMK_SHIFT
  WMK_BACKSLASH = 76,
  WMK_Z = 77,  // Z X C V B N M are 77 to 83
  WMK_M = 83,
  WMK_COMMA = 84,
  WMK_PERIOD = 85,
  WMK_SLASH = 86,
  WMK_RSHIFT = 87,  // in the key table, never produced
  WMK_UP = 88,
  WMK_KP_1 = 89,
  WMK_KP_2 = 90,
  WMK_KP_3 = 91,
  WMK_SPACE = 95,
  WMK_LEFT = 98,
  WMK_DOWN = 99,
  WMK_RIGHT = 100,
  WMK_KP_0 = 101,
  WMK_KP_PERIOD = 102,
  WMK_SHIFT = 106,
  WMK_CONTROL = 107,
  WMK_GUI = 108,
  WMK_ALT = 109,
};

// Options of wmOptions. 0, 1 and 5 to 8 need no window; every other listed option fails
// with WM_ERR_NO_WINDOW on a null window. Unlisted numbers are accepted and do nothing.
enum : uint32_t {
  WM_OPT_DRIVERNAME = 0,    // adapter name (const char*), or null
  WM_OPT_VIDEOMEM = 1,      // video memory in MB, 0 when unknown
  WM_OPT_CALLBACK = 3,      // value: wm_callback_t
  WM_OPT_SETPOS = 4,        // value: const wm_conf_t* (x, y, width, height)
  WM_OPT_SCREEN_W = 5,
  WM_OPT_SCREEN_H = 6,
  WM_OPT_SCREEN_BITS = 7,
  WM_OPT_SCREEN_HZ = 8,
  WM_OPT_WIDTH = 9,
  WM_OPT_HEIGHT = 10,
  WM_OPT_X = 11,
  WM_OPT_Y = 12,
  WM_OPT_GETPOS = 13,       // value: wm_conf_t* or null
  WM_OPT_HIDECURSOR = 100,  // value: flag
  WM_OPT_FULLSCREEN = 101,  // value: flag (takes effect when the window is shown)
  WM_OPT_TITLE = 102,       // value: const char*
  WM_OPT_NOBORDER = 104,    // value: flag
  WM_OPT_USERDATA = 105,    // value: pointer
  WM_OPT_GETUSERDATA = 106,
  WM_OPT_RESIZABLE = 108,   // value: flag
};

struct wm_window_t;  // opaque; owned by the window manager from wmNewWindow to wmDestroyWindow

struct wm_mouse_t {
  int32_t reserved;     // always 0
  int32_t action;       // WM_MOUSE_*
  int32_t left, right, middle;  // buttons held
  int32_t wheelUp;      // 1 when the wheel turned away from the user
  int32_t wheelDown;    // 1 when it turned towards the user
  int32_t x, y;         // client-area position
  int32_t dx, dy;       // change since the previous mouse event of the window
};

struct wm_key_t {
  int32_t action;  // WM_KEY_PRESS or WM_KEY_RELEASE
  int32_t code;    // WMK_* key code
  int32_t unused;  // always 0
};

struct wm_conf_t {
  int32_t what;  // WM_CONF_CLOSE or WM_CONF_SIZE (ignored by WM_OPT_SETPOS and WM_OPT_GETPOS)
  int32_t x, y, width, height;
};

struct wm_event_t {
  int32_t type;          // WM_EV_*; the widget engine adds its own types from 3 up
  wm_window_t* window;   // the window that received the event
  wm_mouse_t mouse;      // valid for WM_EV_MOUSE
  wm_key_t key;          // valid for WM_EV_KEY
  wm_conf_t conf;        // valid for WM_EV_CONF
};

// Event callback; the result is not used.
typedef int32_t (*wm_callback_t)(wm_event_t* event);

int32_t wmInit();
int32_t wmDone();
wm_window_t* wmNewWindow(int32_t x, int32_t y, int32_t width, int32_t height);
intptr_t wmOptions(wm_window_t* window, uint32_t option, intptr_t value);
int32_t wmShowWindow(wm_window_t* window);
int32_t wmHideWindow(wm_window_t* window);
int32_t wmDestroyWindow(wm_window_t* window);
int32_t wmProcessEvents();
int32_t wmSwapBuffers(wm_window_t* window);
int32_t wmMakeCurrent(wm_window_t* window);
