// Window manager over SDL2 video: window records in a list (newest first), SDL windows
// with a GL context each, and the translation of SDL events into wm_event_t records
// handed to the window's callback.
#include "framework/window/WM.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <span>

#include "framework/base/error.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/window/ddraw.h"
#include "framework/window/dpms.h"
#include "framework/window/gl_stub.h"
#include "framework/window/wgl.h"
#include "framework/window/wm_window.h"

namespace {

// Shared by the whole file: wmNewWindow puts records in, wmDestroyWindow takes them out, and
// Dispatch searches the list to route SDL events. A record is listed from wmNewWindow on, so it
// may still have no SDL window behind it; check handle before using it.
SYS_List_t* windows = nullptr;
// Owned by this file. WM_OPT_DRIVERNAME hands out this very pointer, so callers must not free it
// or keep it past wmDone. It stays null when ddInit fails.
char* adapterName = nullptr;
int32_t videoMemory = 0;  // MB

// ---- key table --------------------------------------------------------------------------

struct KeyMapping {
  // Scancodes name physical key positions, not letters, so codes do not follow the keyboard
  // layout: on a French AZERTY keyboard the key printed A sits where a US keyboard has Q and
  // yields WMK_Q.
  SDL_Scancode scancode;
  int32_t code;
};

// Keys whose codes run one after another along a keyboard row, from `first` to `last`.
constexpr SDL_Scancode kFunctionKeys[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2,  SDL_SCANCODE_F3,  SDL_SCANCODE_F4,
                                          SDL_SCANCODE_F5, SDL_SCANCODE_F6,  SDL_SCANCODE_F7,  SDL_SCANCODE_F8,
                                          SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12};
// Stops at 9: the 0 key has its own entry in keyMappings.
constexpr SDL_Scancode kDigitKeys[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5,
                                       SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9};
constexpr SDL_Scancode kTopLetters[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
                                        SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P};
constexpr SDL_Scancode kMiddleLetters[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                           SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                           SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
constexpr SDL_Scancode kBottomLetters[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                           SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};

// One run of consecutive codes. The i-th key of the row gets first + i, so F3, at index 2, becomes
// WMK_F1 + 2. The span only refers to its array, which must therefore have static lifetime.
struct KeyRow {
  int32_t first, last;
  std::span<const SDL_Scancode> keys;
};

constexpr KeyRow keyRows[] = {{WMK_F1, WMK_F12, kFunctionKeys},
                              {WMK_1, WMK_9, kDigitKeys},
                              {WMK_Q, WMK_P, kTopLetters},
                              {WMK_A, WMK_L, kMiddleLetters},
                              {WMK_Z, WMK_M, kBottomLetters}};
// Ties each array's length to its code range: F1 to F12 needs exactly 12 scancodes. A key dropped
// from or added to the end of an array would otherwise leave a code unused or run past the row's
// last one. The order inside a row is not checked.
static_assert(std::ranges::all_of(keyRows, [](const KeyRow& row) {
  return row.last - row.first + 1 == static_cast<int32_t>(row.keys.size());
}));

// The keys with a code of their own.
const KeyMapping keyMappings[] = {
    {SDL_SCANCODE_ESCAPE, WMK_ESCAPE},
    {SDL_SCANCODE_SCROLLLOCK, WMK_SCROLLLOCK},
    {SDL_SCANCODE_PAUSE, WMK_PAUSE},
    {SDL_SCANCODE_GRAVE, WMK_GRAVE},
    {SDL_SCANCODE_0, WMK_0},
    {SDL_SCANCODE_MINUS, WMK_MINUS},
    {SDL_SCANCODE_EQUALS, WMK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, WMK_BACKSPACE},
    {SDL_SCANCODE_INSERT, WMK_INSERT},
    {SDL_SCANCODE_HOME, WMK_HOME},
    {SDL_SCANCODE_PAGEUP, WMK_PAGEUP},
    {SDL_SCANCODE_NUMLOCKCLEAR, WMK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, WMK_KP_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, WMK_KP_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, WMK_KP_MINUS},
    {SDL_SCANCODE_TAB, WMK_TAB},
    {SDL_SCANCODE_LEFTBRACKET, WMK_LEFTBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, WMK_RIGHTBRACKET},
    {SDL_SCANCODE_RETURN, WMK_ENTER},
    {SDL_SCANCODE_KP_ENTER, WMK_ENTER},
    {SDL_SCANCODE_DELETE, WMK_DELETE},
    {SDL_SCANCODE_END, WMK_END},
    {SDL_SCANCODE_PAGEDOWN, WMK_PAGEDOWN},
    {SDL_SCANCODE_KP_7, WMK_KP_7}, {SDL_SCANCODE_KP_8, WMK_KP_8}, {SDL_SCANCODE_KP_9, WMK_KP_9},
    {SDL_SCANCODE_KP_PLUS, WMK_KP_PLUS},
    {SDL_SCANCODE_CAPSLOCK, WMK_CAPSLOCK},
    {SDL_SCANCODE_SEMICOLON, WMK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, WMK_APOSTROPHE},
    {SDL_SCANCODE_NONUSBACKSLASH, WMK_NONUSBACKSLASH},
    {SDL_SCANCODE_KP_4, WMK_KP_4}, {SDL_SCANCODE_KP_5, WMK_KP_5}, {SDL_SCANCODE_KP_6, WMK_KP_6},
    {SDL_SCANCODE_BACKSLASH, WMK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, WMK_BACKSLASH},
    {SDL_SCANCODE_COMMA, WMK_COMMA},
    {SDL_SCANCODE_PERIOD, WMK_PERIOD},
    {SDL_SCANCODE_SLASH, WMK_SLASH},
    {SDL_SCANCODE_UP, WMK_UP},
    {SDL_SCANCODE_KP_1, WMK_KP_1}, {SDL_SCANCODE_KP_2, WMK_KP_2}, {SDL_SCANCODE_KP_3, WMK_KP_3},
    {SDL_SCANCODE_SPACE, WMK_SPACE},
    {SDL_SCANCODE_LEFT, WMK_LEFT},
    {SDL_SCANCODE_DOWN, WMK_DOWN},
    {SDL_SCANCODE_RIGHT, WMK_RIGHT},
    {SDL_SCANCODE_KP_0, WMK_KP_0},
    {SDL_SCANCODE_KP_PERIOD, WMK_KP_PERIOD},
    {SDL_SCANCODE_LSHIFT, WMK_SHIFT}, {SDL_SCANCODE_RSHIFT, WMK_SHIFT},
    {SDL_SCANCODE_LCTRL, WMK_CONTROL}, {SDL_SCANCODE_RCTRL, WMK_CONTROL},
    {SDL_SCANCODE_LGUI, WMK_GUI}, {SDL_SCANCODE_RGUI, WMK_GUI},
    {SDL_SCANCODE_LALT, WMK_ALT}, {SDL_SCANCODE_RALT, WMK_ALT},
};

// Flattens both sources into one array indexed by scancode, so a lookup is a single read. Entries
// named by neither source stay 0. Several scancodes may share a code, as both Enter keys do, but a
// scancode listed twice would keep only the value written last.
struct KeyTable {
  int32_t codes[SDL_NUM_SCANCODES] = {};
  KeyTable() {
    for (const KeyRow& row : keyRows) {
      int32_t code = row.first;
      for (SDL_Scancode scancode : row.keys) codes[scancode] = code++;
    }
    for (const KeyMapping& mapping : keyMappings) codes[mapping.scancode] = mapping.code;
  }
};

// Returns 0 for a scancode that is out of range or has no mapping. The table is built on the first
// call and reused afterwards.
int32_t KeyCode(SDL_Scancode scancode) {
  static const KeyTable table;
  return (scancode >= 0 && scancode < SDL_NUM_SCANCODES) ? table.codes[scancode] : 0;
}

// ---- window list ------------------------------------------------------------------------

bool IsListed(const wm_window_t* window) {
  // Compares addresses only and never reads through the argument, so a pointer to a destroyed
  // window is refused, unless a newer record has been given the same address.
  for (SYS_List_t* node = windows; node; node = node->next) {
    if (node->item == window) return true;
  }
  return false;
}

wm_window_t* FindByWindowId(uint32_t id) {
  for (SYS_List_t* node = windows; node; node = node->next) {
    auto* window = static_cast<wm_window_t*>(node->item);
    // The handle test skips records that have no SDL window, whose windowId means nothing.
    if (window->handle && window->windowId == id) return window;
  }
  return nullptr;
}

// ---- options ----------------------------------------------------------------------------

bool HasBorder(uint32_t style) { return (style & (WM_WS_BORDER | WM_WS_DLGFRAME)) != 0; }

// SDL's cursor visibility is one state for the whole program, not one per window. That is why
// wmShowWindow applies the record's wish again and wmDestroyWindow turns the cursor back on.
void ApplyCursor(int32_t hide) { SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE); }

// The record is updated first, so a position set before the first show is what wmShowWindow later
// passes to SDL_CreateWindow. With an SDL window present the change is immediate, and a hidden
// window becomes visible through it.
void SetPosition(wm_window_t* window, const wm_conf_t* conf) {
  window->x = conf->x;
  window->y = conf->y;
  window->width = conf->width;
  window->height = conf->height;
  if (!window->handle) return;
  SDL_SetWindowPosition(window->handle, conf->x, conf->y);
  SDL_SetWindowSize(window->handle, conf->width, conf->height);
  SDL_ShowWindow(window->handle);
}

// Answers from the record, not from SDL. After the user drags a window, the old position is
// reported until wmProcessEvents has handled the move event. A null conf is ignored without an
// error.
void GetPosition(const wm_window_t* window, wm_conf_t* conf) {
  if (!conf) return;
  conf->x = window->x;
  conf->y = window->y;
  conf->width = window->width;
  conf->height = window->height;
}

// Keeps its own copy, so the caller may release its text after the call. A null title removes the
// stored one and shows an empty caption. Before the first show only the record changes, and
// wmShowWindow uses it when creating the window.
void SetTitle(wm_window_t* window, const char* title) {
  if (window->title) SYS_MemFree(&window->title);
  if (title) window->title = SYS_StrDup(title);
  if (window->handle) SDL_SetWindowTitle(window->handle, window->title ? window->title : "");
}

// Changes the decoration bits in the style, which CreationFlags reads if the SDL window does not
// exist yet. An existing window is hidden, changed and shown again, so a window that was hidden
// before the call ends up visible.
void SetNoBorder(wm_window_t* window, int32_t flag) {
  window->noBorder = flag;
  if (flag)
    window->style &= ~WM_WS_DECORATION;
  else
    window->style |= WM_WS_DECORATION;
  if (!window->handle) return;
  SDL_HideWindow(window->handle);
  SDL_SetWindowBordered(window->handle, HasBorder(window->style) ? SDL_TRUE : SDL_FALSE);
  SDL_ShowWindow(window->handle);
}

// Keeps the resizable field and the WM_WS_THICKFRAME bit in step; CreationFlags looks only at the
// bit.
void SetResizable(wm_window_t* window, int32_t flag) {
  window->resizable = flag;
  if (flag)
    window->style |= WM_WS_THICKFRAME;
  else
    window->style &= ~WM_WS_THICKFRAME;
  if (window->handle) SDL_SetWindowResizable(window->handle, flag ? SDL_TRUE : SDL_FALSE);
}

void SetFullscreen(wm_window_t* window, int32_t flag) {
  window->fullscreen = flag;
  if (window->handle)
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ! TODO: switch fullscreen (%s:%d)\n", SYS_SourceName(__FILE__), __LINE__);
}

// Options that need no window; false when the option is not one of them.
bool GlobalOption(uint32_t option, intptr_t* result) {
  // Read anew on each call, so the screen options give what dmDesktopMode reports at that moment.
  const wm_videomode_t* desktop = dmDesktopMode();
  switch (option) {
    case WM_OPT_DRIVERNAME: *result = reinterpret_cast<intptr_t>(adapterName); return true;
    case WM_OPT_VIDEOMEM: *result = videoMemory; return true;
    case WM_OPT_SCREEN_W: *result = desktop->width; return true;
    case WM_OPT_SCREEN_H: *result = desktop->height; return true;
    case WM_OPT_SCREEN_BITS: *result = desktop->bits; return true;
    case WM_OPT_SCREEN_HZ: *result = static_cast<intptr_t>(desktop->hz); return true;
    default: return false;
  }
}

// Must list the same options as the switch in WindowOption: one missing here makes wmOptions
// return 0 before WindowOption is reached, without an error.
bool IsWindowOption(uint32_t option) {
  switch (option) {
    case WM_OPT_CALLBACK: case WM_OPT_SETPOS: case WM_OPT_WIDTH: case WM_OPT_HEIGHT:
    case WM_OPT_X: case WM_OPT_Y: case WM_OPT_GETPOS: case WM_OPT_HIDECURSOR:
    case WM_OPT_FULLSCREEN: case WM_OPT_TITLE: case WM_OPT_NOBORDER: case WM_OPT_USERDATA:
    case WM_OPT_GETUSERDATA: case WM_OPT_RESIZABLE:
      return true;
    default:
      return false;
  }
}

// Getters return their value, setters return 0, and the meaning of value depends on the option: a
// flag, a pointer or a callback. The caller must pass the matching kind, since the casts check
// nothing.
intptr_t WindowOption(wm_window_t* window, uint32_t option, intptr_t value) {
  // Keeps only the low 32 bits, so a flag value of 0x100000000 on a 64-bit platform counts as 0.
  const auto flag = static_cast<int32_t>(value);
  switch (option) {
    case WM_OPT_CALLBACK: window->callback = reinterpret_cast<wm_callback_t>(value); break;
    case WM_OPT_SETPOS:
      // Zero here is a null wm_conf_t pointer, which SetPosition would read through.
      if (!value) return errFail(SYS_ERR_INVALID);
      SetPosition(window, reinterpret_cast<const wm_conf_t*>(value));
      break;
    case WM_OPT_WIDTH: return window->width;
    case WM_OPT_HEIGHT: return window->height;
    case WM_OPT_X: return window->x;
    case WM_OPT_Y: return window->y;
    case WM_OPT_GETPOS: GetPosition(window, reinterpret_cast<wm_conf_t*>(value)); break;
    case WM_OPT_HIDECURSOR:
      window->hideCursor = flag;
      ApplyCursor(flag);
      break;
    case WM_OPT_FULLSCREEN: SetFullscreen(window, flag); break;
    case WM_OPT_TITLE: SetTitle(window, reinterpret_cast<const char*>(value)); break;
    case WM_OPT_NOBORDER: SetNoBorder(window, flag); break;
    case WM_OPT_USERDATA: window->userData = reinterpret_cast<void*>(value); break;
    case WM_OPT_GETUSERDATA: return reinterpret_cast<intptr_t>(window->userData);
    case WM_OPT_RESIZABLE: SetResizable(window, flag); break;
    default: break;
  }
  return 0;
}

// ---- showing ----------------------------------------------------------------------------

// SDL flags for the window's style; a window shown while a display mode is in force, or
// with its full-screen option set, opens full screen.
uint32_t CreationFlags(const wm_window_t* window) {
  // The window starts hidden so that wmShowWindow can set the display mode before anything
  // appears.
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!HasBorder(window->style)) flags |= SDL_WINDOW_BORDERLESS;
  if (window->style & WM_WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  // An active display mode wins over the window's own option. SDL_WINDOW_FULLSCREEN switches the
  // monitor to the mode given by EnterDisplayMode, while the DESKTOP variant keeps the desktop
  // resolution and stretches the window over it.
  if (dmActiveMode())
    flags |= SDL_WINDOW_FULLSCREEN;
  else if (window->fullscreen)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return flags;
}

// Tells SDL which mode a full-screen window should use; a window that is not full screen is not
// altered by it. Without an active mode SDL's default stands. SDL2 stores the refresh rate as an
// int, so a rate of 59.94 would become 59.
void EnterDisplayMode(SDL_Window* handle) {
  const wm_videomode_t* mode = dmActiveMode();
  if (!mode) return;
  SDL_DisplayMode sdlMode = {};
  sdlMode.w = mode->width;
  sdlMode.h = mode->height;
  sdlMode.refresh_rate = static_cast<int>(mode->hz);
  SDL_SetWindowDisplayMode(handle, &sdlMode);
}

// Needs a current GL context, so wmShowWindow calls it only after wglContextCreate has succeeded.
// It does nothing if either query function was not loaded.
void LogGLInfo() {
  if (!wgl.getString || !wgl.getIntegerv) return;
  const struct {
    const char* name;
    GLenum id;
  } strings[] = {{"GL_VENDOR", GL_VENDOR}, {"GL_RENDERER", GL_RENDERER}, {"GL_VERSION", GL_VERSION},
                 {"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION},
                 {"GL_EXTENSIONS", GL_EXTENSIONS}};
  for (const auto& entry : strings) {
    const GLubyte* text = wgl.getString(entry.id);
    // glGetString may return null, for GL_EXTENSIONS in a core profile for instance, and %s must
    // not be given a null pointer.
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " - %s: %s\n", entry.name, text ? reinterpret_cast<const char*>(text) : "");
  }
  const struct {
    const char* name;
    GLenum id;
  } limits[] = {{"GL_MAX_TEXTURE_UNITS", GL_MAX_TEXTURE_UNITS},
                {"GL_MAX_VERTEX_ATTRIBS_ARB", GL_MAX_VERTEX_ATTRIBS_ARB},
                {"GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB", GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB},
                {"GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB", GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB},
                {"GL_MAX_VARYING_FLOATS_ARB", GL_MAX_VARYING_FLOATS_ARB},
                {"GL_MAX_TEXTURE_IMAGE_UNITS_ARB", GL_MAX_TEXTURE_IMAGE_UNITS_ARB},
                {"GL_MAX_TEXTURE_COORDS_ARB", GL_MAX_TEXTURE_COORDS_ARB},
                {"GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB", GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB},
                {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB", GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB}};
  GLint value = 0;  // a limit the driver does not know leaves the previous number
  for (const auto& entry : limits) {
    wgl.getIntegerv(entry.id, &value);
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " - %s: %d\n", entry.name, value);
  }
}

// ---- events -----------------------------------------------------------------------------

uint32_t EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return event.key.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
  }
}

// Writes the new size to the record and the event together, so WM_OPT_WIDTH and WM_OPT_HEIGHT
// already agree with the event when the callback runs.
void SizeEvent(wm_window_t* window, wm_event_t* out, int32_t width, int32_t height) {
  out->type = WM_EV_CONF;
  out->conf.what = WM_CONF_SIZE;
  window->width = out->conf.width = width;
  window->height = out->conf.height = height;
}

// Window events; false for those that make no event.
bool TranslateWindowEvent(wm_window_t* window, const SDL_WindowEvent& event, wm_event_t* out) {
  int width = window->width, height = window->height;
  switch (event.event) {
    // Only reports the request: the window stays open until the program hides or destroys it.
    case SDL_WINDOWEVENT_CLOSE:
      out->type = WM_EV_CONF;
      out->conf.what = WM_CONF_CLOSE;
      return true;
    // SDL sends this for resizes by the user and by program calls alike. SDL_WINDOWEVENT_RESIZED
    // follows for the user's resizes only and is left to the default case, so one resize makes one
    // event.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      SizeEvent(window, out, event.data1, event.data2);
      return true;
    // This event carries no size, so SDL is asked for it. The callback thus receives a size event
    // after a show even if the size never changed.
    case SDL_WINDOWEVENT_SHOWN:
      SDL_GetWindowSize(window->handle, &width, &height);
      SizeEvent(window, out, width, height);
      return true;
    case SDL_WINDOWEVENT_MOVED:
      // The event carries the client area's own origin (0, 0); the record keeps the
      // window's new position.
      window->x = event.data1;
      window->y = event.data2;
      SDL_GetWindowSize(window->handle, &width, &height);
      SizeEvent(window, out, width, height);
      return true;
    default:
      return false;
  }
}

// Button events; false for buttons other than left, right and middle.
bool TranslateButton(wm_window_t* window, const SDL_MouseButtonEvent& event, wm_event_t* out) {
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      // The held state changes before FinishMouseEvent copies it, so a left-press event already
      // reports left as 1 and its release reports 0.
      window->leftDown = down ? 1 : 0;
      out->mouse.action = down ? WM_MOUSE_LEFT_DOWN : WM_MOUSE_LEFT_UP;
      break;
    case SDL_BUTTON_RIGHT:
      window->rightDown = down ? 1 : 0;
      out->mouse.action = down ? WM_MOUSE_RIGHT_DOWN : WM_MOUSE_RIGHT_UP;
      break;
    case SDL_BUTTON_MIDDLE:
      window->middleDown = down ? 1 : 0;
      out->mouse.action = down ? WM_MOUSE_MIDDLE_DOWN : WM_MOUSE_MIDDLE_UP;
      break;
    default:
      return false;
  }
  out->mouse.x = event.x;
  out->mouse.y = event.y;
  return true;
}

// Reduces the turn to a direction: y = 3 sets wheelUp to 1, not 3. A flipped wheel has its sign
// reversed first, so y = -1 counts as up. The action field is not touched and keeps the zero from
// Dispatch.
bool TranslateWheel(const SDL_MouseWheelEvent& event, wm_event_t* out) {
  int32_t turn = event.y;
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
  if (turn == 0) return false;  // a sideways wheel makes no event
  if (turn > 0)
    out->mouse.wheelUp = 1;
  else
    out->mouse.wheelDown = 1;
  out->mouse.x = event.mouseX;
  out->mouse.y = event.mouseY;
  return true;
}

// Held states, deltas against the last position, and the new last position.
void FinishMouseEvent(wm_window_t* window, wm_event_t* out) {
  out->type = WM_EV_MOUSE;
  out->mouse.left = window->leftDown;
  out->mouse.right = window->rightDown;
  out->mouse.middle = window->middleDown;
  // Must run after x and y are filled in and before the last position is overwritten. With a last
  // position of (100, 50), an event at (104, 47) gives dx = 4 and dy = -3.
  out->mouse.dx = out->mouse.x - window->lastMouseX;
  out->mouse.dy = out->mouse.y - window->lastMouseY;
  window->lastMouseX = out->mouse.x;
  window->lastMouseY = out->mouse.y;
}

// Fills the record for one SDL event and returns false if the callback should not hear of it.
// Mouse cases store position and action first and leave type, held states and deltas to
// FinishMouseEvent.
bool TranslateEvent(wm_window_t* window, const SDL_Event& event, wm_event_t* out) {
  switch (event.type) {
    case SDL_WINDOWEVENT: return TranslateWindowEvent(window, event.window, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // SDL's auto-repeat also arrives as SDL_KEYDOWN, so a held key produces repeated
      // WM_KEY_PRESS events. Keys without a mapping are still delivered, with code 0.
      out->type = WM_EV_KEY;
      out->key.action = event.type == SDL_KEYDOWN ? WM_KEY_PRESS : WM_KEY_RELEASE;
      out->key.code = KeyCode(event.key.keysym.scancode);
      return true;
    case SDL_MOUSEMOTION:
      out->mouse.action = WM_MOUSE_MOTION;
      out->mouse.x = event.motion.x;
      out->mouse.y = event.motion.y;
      FinishMouseEvent(window, out);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!TranslateButton(window, event.button, out)) return false;
      FinishMouseEvent(window, out);
      return true;
    case SDL_MOUSEWHEEL:
      if (!TranslateWheel(event.wheel, out)) return false;
      FinishMouseEvent(window, out);
      return true;
    default:
      return false;
  }
}

// Routes one event to the window it belongs to; events for unknown or already destroyed windows
// are dropped. The record lives on the stack, so a callback must copy what it wants to keep.
// Nothing here touches the window after the callback returns, so the callback may destroy it.
void Dispatch(const SDL_Event& event) {
  wm_window_t* window = FindByWindowId(EventWindowId(event));
  if (!window) return;
  wm_event_t record = {};
  // Zeroed because the translators set only the fields their event needs; wheelUp and wheelDown,
  // for example, must read 0 in a motion event.
  record.window = window;
  if (!TranslateEvent(window, event, &record)) return;
  if (window->callback) window->callback(&record);
}

// ---- start-up ---------------------------------------------------------------------------

int32_t StartVideo() {
  // Ctrl+C in a terminal ends the program as usual instead of becoming an SDL quit event,
  // which nothing reads; the screen saver is left to the screen-saver guard.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL reads both hints while the video subsystem starts, so they have to be set before
  // SDL_InitSubSystem.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// A failed ddInit does not stop wmInit; the driver name and video memory options then keep their
// earlier values. A name from a previous start is released before it is replaced.
void ProbeAdapter() {
  SYS_LOG(SYS_LOG_VERBOSE, "[wm]", "  - initialize DirectX subsystem...\n");
  if (ddInit() == 0) {
    if (adapterName) SYS_MemFree(&adapterName);
    adapterName = ddGetDriverName();
    videoMemory = ddCheckVideoMemory();
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ...done.\n");
}

}  // namespace

void wmLeaveDisplayMode() {
  for (SYS_List_t* node = windows; node; node = node->next) {
    auto* window = static_cast<wm_window_t*>(node->item);
    // Windows that asked for full screen through their own option keep it. The check is needed
    // because SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so the flag
    // test below would match them too.
    if (!window->handle || window->fullscreen) continue;
    if (SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window->handle, 0);
  }
}

// Video, WGL and the GL functions are required, in that order, and a failure in one ends the start
// with an error code. The adapter probe, power management and display modes come last and cannot
// make the call fail.
int32_t wmInit() {
  errClear();
  if (StartVideo() != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ! unable to start the video system: %s\n", SDL_GetError());
    return errFail(WM_ERR_REGISTER);
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[wm]", "  - initialize WGL subsystem...\n");
  if (wglInit() != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ! FATAL ERROR in WGL initialization.\n");
    return errFail(WM_ERR_GL);
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ...done.\n");
  if (gl_stub() != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ! FATAL ERROR in OpenGL initialization.\n");
    return errFail(WM_ERR_GL);
  }
  ProbeAdapter();
  dpmsInit();
  dpmsEnable(0);
  dmInit();
  // Drops errors left by the optional steps above, so a successful start does not leave a last
  // error behind.
  errClear();
  return 0;
}

int32_t wmDone() {
  errClear();
  ddDone();
  wglDone();
  dpmsRestore();
  wmRestoreVideoMode();
  if (adapterName) SYS_MemFree(&adapterName);
  videoMemory = 0;
  errClear();
  return 0;
}

// Creates only the record; the SDL window and GL context come with the first wmShowWindow. Options
// set in between are therefore stored and take effect at creation. The list owns the record until
// wmDestroyWindow.
wm_window_t* wmNewWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  errClear();
  auto* window = static_cast<wm_window_t*>(SYS_MemGet(sizeof(wm_window_t), "New Window"));
  if (!window) return errFailNull(SYS_ERR_NO_MEMORY);
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  window->style = WM_WS_DECORATION;
  SYS_List_t* head = SYS_ListAddFirst(windows, window);
  // The list call reports failure through the last error, not through its result. The global head
  // is replaced only after this check, so a failed insertion leaves the existing list in use.
  if (errPeekLastError() != 0) {
    SYS_MemFree(&window);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  windows = head;
  return window;
}

// Global options are tried first and work with a null window. An unknown option returns 0 without
// an error, even for a null window. The window is not looked up in the list here, so the caller
// must pass a live one.
intptr_t wmOptions(wm_window_t* window, uint32_t option, intptr_t value) {
  errClear();
  intptr_t result = 0;
  if (GlobalOption(option, &result)) return result;
  if (!IsWindowOption(option)) return 0;
  if (!window) return errFail(WM_ERR_NO_WINDOW);
  return WindowOption(window, option, value);
}

int32_t wmShowWindow(wm_window_t* window) {
  errClear();
  if (!window || !IsListed(window)) return errFail(SYS_ERR_INVALID);
  if (window->handle) {  // shown before: show the same window and context again
    SDL_ShowWindow(window->handle);
    SDL_RaiseWindow(window->handle);
    return 0;
  }
  // Sets the style bit from the resizable field, because CreationFlags reads only the style.
  // Without this, whatever wmNewWindow or SetNoBorder left in that bit would decide.
  SetResizable(window, window->resizable);
  // Has to come before SDL_CreateWindow, as SDL fixes a window's GL pixel format when the window
  // is created.
  if (wglSetPixelFormat(window, dmDesktopMode()->bits) != 0) return errFail(WM_ERR_GL);
  window->handle = SDL_CreateWindow(window->title ? window->title : "", window->x, window->y, window->width,
                                    window->height, CreationFlags(window));
  if (!window->handle) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm]", " ! unable to create the window: %s\n", SDL_GetError());
    return errFail(WM_ERR_CREATE);
  }
  // Dispatch finds the window by this id. Events queued by the show below wait for the next
  // wmProcessEvents call, so they are matched correctly.
  window->windowId = SDL_GetWindowID(window->handle);
  EnterDisplayMode(window->handle);
  ApplyCursor(window->hideCursor);
  SDL_ShowWindow(window->handle);
  SDL_RaiseWindow(window->handle);
  if (wglContextCreate(window) != 0) {
    // No half-made window stays behind: a later show starts over.
    wglContextDestroy(window);
    SDL_DestroyWindow(window->handle);
    // A handle left set would send the next wmShowWindow down the short path above, which creates
    // neither window nor context.
    window->handle = nullptr;
    window->windowId = 0;
    return errFail(WM_ERR_GL);
  }
  LogGLInfo();
  return 0;
}

// Keeps the SDL window and its GL context, so a later wmShowWindow brings the same ones back.
// Hiding a window that was never shown succeeds and does nothing.
int32_t wmHideWindow(wm_window_t* window) {
  errClear();
  if (!window || !IsListed(window)) return errFail(SYS_ERR_INVALID);
  if (window->handle) SDL_HideWindow(window->handle);
  return 0;
}

int32_t wmDestroyWindow(wm_window_t* window) {
  errClear();
  if (!window || !IsListed(window)) return errFail(SYS_ERR_INVALID);
  if (window->handle) SDL_HideWindow(window->handle);
  ApplyCursor(0);
  // The context goes before the SDL window it was created for, and the record leaves the list
  // before it is freed, so no later event lookup can reach released memory.
  wglContextDestroy(window);
  if (window->handle) SDL_DestroyWindow(window->handle);
  windows = SYS_ListDelItem(windows, window);
  if (window->title) SYS_MemFree(&window->title);
  // Clears at most the local copy of the pointer; the caller's own pointer is dead after this call
  // and must be dropped.
  SYS_MemFree(&window);
  errClear();
  return 0;
}

// Empties SDL's queue, which is shared by all windows, so one call serves every window. Callbacks
// run inside this loop, on the calling thread.
int32_t wmProcessEvents() {
  errClear();
  SDL_Event event;
  while (SDL_PollEvent(&event)) Dispatch(event);
  return 0;
}

// SDL's offscreen driver shows nothing, so its swap never waits for the renderer: a program
// drawing faster than a software rasterizer would queue frames without bound (memory grows
// by gigabytes, then one frame stalls for seconds). There every frame is finished instead.
static void FinishFrameWithoutDisplay() {
  // The driver name is null while video is not running. glFinish is tested because it may not have
  // been loaded, and it acts on the current context, so the window's context must still be current
  // after the swap.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && SDL_strcmp(driver, "offscreen") == 0 && glFinish) glFinish();
}

// Returns 1 for success and 0 for failure, the reverse of wmShowWindow and wmHideWindow. SDL
// expects the window's context to be current, so wmMakeCurrent comes first.
int32_t wmSwapBuffers(wm_window_t* window) {
  errClear();
  if (!window || !window->handle) {
    errSetLastError(SYS_ERR_INVALID);
    return 0;
  }
  SDL_GL_SwapWindow(window->handle);
  FinishFrameWithoutDisplay();
  return 1;
}

// Returns 1 for success and 0 for failure, turning SDL's convention around. A window that has
// never been shown has no context and sets SYS_ERR_INVALID; a refusal by SDL itself returns 0 with
// the last error still clear.
int32_t wmMakeCurrent(wm_window_t* window) {
  errClear();
  if (!window || !window->handle || !window->glContext) {
    errSetLastError(SYS_ERR_INVALID);
    return 0;
  }
  return SDL_GL_MakeCurrent(window->handle, window->glContext) == 0 ? 1 : 0;
}
