// The widget engine: small dialogs built from an XML description. Each element
// becomes a widget (window, button, image, frame, line, label, font, group, check box,
// radio button, style, progress bar); the widgets of one description form a set that
// lives in one top-level window with its own GL context. The engine draws every widget
// with immediate-mode GL in window pixels (origin top-left), renders texts with the font
// renderer, and hands the window's input to the widgets and to one caller callback.
//
// Every entry point clears the last error on entry; a null widget or set gives error 10
// and -1 (or null).
#pragma once
#include <cstdint>

#include "framework/window/WM.h"

struct SYS_List_t;
struct wdg_widget_t;                  // opaque
typedef SYS_List_t wdg_set_t;         // list of wdg_widget_t, newest first

// Error codes.
enum { WDG_ERR_NO_MEMORY = 5, WDG_ERR_INVALID = 10, WDG_ERR_NOT_FOUND = 14 };

// Description sources of wdgLoad.
enum { WDG_SOURCE_MEMORY = 0, WDG_SOURCE_FILE = 1 };

// Widget type numbers.
enum {
  WDG_WINDOW = 0,
  WDG_BUTTON = 1,
  WDG_IMG = 2,
  WDG_FRAME = 3,
  WDG_LINE = 4,
  WDG_LABEL = 5,
  WDG_FONT = 6,
  WDG_GROUP = 7,
  WDG_CHECKBOX = 8,
  WDG_RADIOBUTTON = 9,
  WDG_STYLE = 10,
  WDG_PROGRESS = 11,
};

// The engine's own event types, carried in wm_event_t::type next to the window
// manager's key (0), mouse (1) and window (2) events.
enum {
  WDG_EV_DRAW = 3,
  WDG_EV_UNLOAD = 5,
  WDG_EV_SHOW = 6,
  WDG_EV_HIDE = 7,
  WDG_EV_ENABLE = 8,
  WDG_EV_DISABLE = 9,
  WDG_EV_CHANGED = 10,
};

// The eight colours of a widget's style block.
enum {
  WDG_COLOUR_BORDER_TOP = 0,
  WDG_COLOUR_BORDER_BOTTOM = 1,
  WDG_COLOUR_BORDER_LEFT = 2,
  WDG_COLOUR_BORDER_RIGHT = 3,
  WDG_COLOUR_FOREGROUND = 4,
  WDG_COLOUR_BACKGROUND = 5,
  WDG_COLOUR_HOVER = 6,
  WDG_COLOUR_TEXT = 7,
};

// The caller's callback: the widget concerned and the event; the result is not used.
typedef int32_t (*wdg_callback_t)(wdg_widget_t* widget, wm_event_t* event);

int32_t wdgInit();
// Builds a set from a description (kind WDG_SOURCE_MEMORY: the text itself; WDG_SOURCE_FILE:
// a file name opened through the virtual file system). Widgets whose attributes are wrong
// are logged and left out. Null keeps the open's error; a set without a WINDOW sets error 14.
wdg_set_t* wdgLoad(int32_t kind, const char* source);
// Sends the unload event to every widget, releases the widgets and the list; sets *set to null.
int32_t wdgUnload(wdg_set_t** set);
int32_t wdgShow(wdg_set_t* set);
int32_t wdgHide(wdg_set_t* set);
int32_t wdgDraw(wdg_set_t* set);
// Dispatches pending window messages, then draws the set.
int32_t wdgProcess(wdg_set_t* set);
// First widget with that id, or null with error 14.
wdg_widget_t* wdgGetById(wdg_set_t* set, int32_t id);
int32_t wdgSetCallback(wdg_set_t* set, wdg_callback_t callback);
int32_t wdgSetWidgetCallback(wdg_widget_t* widget, wdg_callback_t callback);

int32_t wdgSetTitle(wdg_widget_t* widget, const char* title);
int32_t wdgSetSource(wdg_widget_t* widget, const char* source);
int32_t wdgGetPos(wdg_widget_t* widget, int32_t* x, int32_t* y);
int32_t wdgGetSize(wdg_widget_t* widget, int32_t* width, int32_t* height);
int32_t wdgSetPos(wdg_widget_t* widget, int32_t x, int32_t y);
int32_t wdgSetSize(wdg_widget_t* widget, int32_t width, int32_t height);
int32_t wdgShowWidget(wdg_widget_t* widget);
int32_t wdgHideWidget(wdg_widget_t* widget);
int32_t wdgDisable(wdg_widget_t* widget);
int32_t wdgEnable(wdg_widget_t* widget);
int32_t wdgGetValue(wdg_widget_t* widget);
float wdgGetValueFloat(wdg_widget_t* widget);
const char* wdgGetValueText(wdg_widget_t* widget);
// Sets the integer value (check boxes, radio buttons) or the float value (progress bars)
// and sends the changed event.
int32_t wdgSetValue(wdg_widget_t* widget, int32_t value);
int32_t wdgSetValueFloat(wdg_widget_t* widget, float value);

// Identity and state readers.
int32_t wdgGetId(wdg_widget_t* widget);        // -1 with error 10 for a null widget
int32_t wdgGetType(wdg_widget_t* widget);      // WDG_* type number
int32_t wdgIsDisabled(wdg_widget_t* widget);
// The window of the set (its first WINDOW widget), or null with error 14.
wm_window_t* wdgGetWindow(wdg_set_t* set);

// Colour setters: one of the eight colours (WDG_COLOUR_*) from a colour text ("RRGGBBAA"
// in hexadecimal) or from four components 0..255; both send the changed event.
int32_t wdgSetColour(wdg_widget_t* widget, int32_t which, const char* colour);
int32_t wdgSetColourRGBA(wdg_widget_t* widget, int32_t which, int32_t red, int32_t green, int32_t blue,
                         int32_t alpha);
