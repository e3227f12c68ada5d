// WINDOW: the dialog's top-level window with its GL context. It clears the frame and
// sets up the pixel projection before the other widgets draw, and hands every event it
// sees to the caller's callback.
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"

namespace {

// Turns a WINDOW element into a real window and handles its events in one function instead of
// separate hooks. Creation registers the engine's dispatcher as the window's callback. Drawing
// resets the GL state and projection that the widgets painted afterwards rely on, and a change
// event carries title, position and size from the widget to the window. Once unloading has cleared
// ownWindow, events are only passed on to the callback.
const uint32_t kOptionDragAndDrop = 109;  // recorded by nobody: the window manager ignores it

int32_t WindowInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  // -1 in either coordinate centres both, so X and Y have to be given together to take effect. A
  // 640x480 window on a 1920x1080 screen lands at 640, 300.
  if (widget->x == -1 || widget->y == -1) {
    widget->x = (int32_t(wmOptions(nullptr, WM_OPT_SCREEN_W, 0)) - widget->width) / 2;
    widget->y = (int32_t(wmOptions(nullptr, WM_OPT_SCREEN_H, 0)) - widget->height) / 2;
  }
  wm_window_t* window = wmNewWindow(widget->x, widget->y, widget->width, widget->height);
  if (!window) return -1;
  widget->ownWindow = window;
  wmOptions(window, WM_OPT_TITLE, reinterpret_cast<intptr_t>(widget->title ? widget->title : ""));
  // The dispatcher finds the widgets through the window's user data, which wdgLoad fills in only
  // after the whole description is parsed.
  wmOptions(window, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&wdgDispatchWindowEvent));
  wmOptions(window, WM_OPT_RESIZABLE, widget->resizable);
  wmOptions(window, kOptionDragAndDrop, widget->dnd);
  SYS_LOG(SYS_LOG_VERBOSE, "[widget][window]", " - new widget: WINDOW (%d) : %d, %d %dx%d (%d)\n", widget->typeNumber,
          widget->x, widget->y, widget->width, widget->height, widget->fullscreen);
  return 0;
}

void LoadPixelProjection(int32_t width, int32_t height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped so that y grows downwards, with 0, 0 in the top left corner and one
  // unit per pixel.
  glOrtho(0.0, width, height, 0.0, -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void DrawWindow(wdg_widget_t* widget) {
  wm_window_t* window = widget->ownWindow;
  wmMakeCurrent(window);
  // The window is asked for its size instead of the widget, so the viewport follows a window that
  // was resized on the desktop.
  int32_t width = int32_t(wmOptions(window, WM_OPT_WIDTH, 0));
  int32_t height = int32_t(wmOptions(window, WM_OPT_HEIGHT, 0));
  glViewport(0, 0, width, height);
  const float* background = widget->style.colours[WDG_COLOUR_BACKGROUND];
  glClearColor(background[0], background[1], background[2], background[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // Without a depth test the order of painting alone decides what lies on top.
  glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glLineWidth(1.0f);
  glShadeModel(GL_SMOOTH);
  LoadPixelProjection(width, height);
  if (widget->background && wdgTextureBind(&widget->texture) == 0) {
    wdgGLColour(widget->style.colours[WDG_COLOUR_FOREGROUND]);
    wdgTexturedQuad(0, 0, float(width), float(height), 1.0f, 0.0f, 1.0f);
  }
}

void ApplyChanges(wdg_widget_t* widget) {
  wm_window_t* window = widget->ownWindow;
  wmOptions(window, WM_OPT_TITLE, reinterpret_cast<intptr_t>(widget->title ? widget->title : ""));
  wm_conf_t place{};
  wmOptions(window, WM_OPT_GETPOS, reinterpret_cast<intptr_t>(&place));
  // A new title or colour leads here too, so the window is moved only when the widget's numbers
  // differ from its present place.
  if (place.x != widget->x || place.y != widget->y || place.width != widget->width ||
      place.height != widget->height) {
    place = wm_conf_t{0, widget->x, widget->y, widget->width, widget->height};
    wmOptions(window, WM_OPT_SETPOS, reinterpret_cast<intptr_t>(&place));
  }
}

int32_t WindowEvent(wdg_widget_t* widget, wm_event_t* event) {
  if (widget->ownWindow) {
    switch (event->type) {
      case WDG_EV_DRAW:
        if (widget->visible) DrawWindow(widget);
        break;
      case WDG_EV_SHOW:
        wmShowWindow(widget->ownWindow);
        SYS_LOG(SYS_LOG_VERBOSE, "[widget][window]", " - show window.\n");
        // Loaded on the first show and kept while hidden; after a failed load the bitmap is still
        // null and the next show tries again.
        if (widget->background && !widget->texture.bitmap) {
          SYS_LOG(SYS_LOG_VERBOSE, "[widget][window]", " - load texutre.\n");
          wdgTextureLoad(&widget->texture, widget->background, widget->filter);
        }
        break;
      case WDG_EV_HIDE:
        wmHideWindow(widget->ownWindow);
        SYS_LOG(SYS_LOG_VERBOSE, "[widget][window]", " ! hide window (%s).\n", widget->title ? widget->title : "");
        break;
      case WDG_EV_CHANGED: ApplyChanges(widget); break;
      case WDG_EV_UNLOAD:
        // The texture belongs to the window's context, which goes with the window.
        wmMakeCurrent(widget->ownWindow);
        wdgTextureRelease(&widget->texture);
        // Detaches the set first, so an event raised while the window is destroyed is dispatched
        // to no widget.
        wmOptions(widget->ownWindow, WM_OPT_USERDATA, 0);
        wmDestroyWindow(widget->ownWindow);
        widget->ownWindow = nullptr;
        break;
      default: break;
    }
  }
  if (widget->callback) widget->callback(widget, event);
  return 0;
}

}  // namespace

// Centred on the desktop unless a position is given.
// clang-format off
const wdg_type_t wdg_window_type = {
    .name = "WINDOW", .number = WDG_WINDOW, .tag = "[widget][window]",
    .defaults = {.x = -1, .y = -1, .width = 640, .height = 480, .background = kWdgWindowBackground,
                 .drawBackground = 1},
    .init = WindowInit, .event = WindowEvent};
// clang-format on
