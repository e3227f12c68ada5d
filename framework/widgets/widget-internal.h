// The widget record, the type table and the helpers the per-type sources share.
// Internal to framework/widgets (and its tests): callers use widget.h.
#pragma once
#include <cstdint>

#include "framework/base/log.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/widgets/widget.h"

// Texture filters (BGFILTER).
enum { WDG_FILTER_NEAREST = 0, WDG_FILTER_LINEAR = 1, WDG_FILTER_MIPMAP_NEAREST = 2, WDG_FILTER_MIPMAP_LINEAR = 3 };

// Size of the text bitmap of buttons, check boxes, radio buttons and progress bars.
enum { WDG_TEXT_BITMAP_W = 512, WDG_TEXT_BITMAP_H = 64 };

typedef float wdg_colour_t[4];  // red, green, blue, alpha, 0..1

// Colours, font and drawing flags; copied whole by the STYLE attribute.
struct wdg_style_t {
  wdg_colour_t colours[8];  // WDG_COLOUR_*
  int32_t fontSize, bold, italic;
  int32_t encoding;         // FR_ENC_*, -1 unknown
  char* fontPath;           // owned copy
  FR_Font_t* font;          // owned by the FONT or STYLE widget that created it
  int32_t background, border, hover;  // drawing flags
  int32_t halign, valign;   // text alignment of a style's font (FR_ALIGN_*)
};

// A texture of a widget: the bitmap it is made from and its GL name in the set's context.
// Uploads wait until the widget is drawn, when the set's context is current.
struct wdg_texture_t {
  pxBitmap bitmap;
  uint32_t id;     // GL texture name, 0 before the first upload
  int32_t dirty;   // the bitmap changed since the last upload
  int32_t filter;  // WDG_FILTER_*
};

// Colours of the default style blocks, as 0xRRGGBBAA.
constexpr uint32_t kWdgForeground = 0x79818EFF, kWdgBackground = 0x334051FF, kWdgWindowBackground = 0x212B3BFF,
                   kWdgWhite = 0xFFFFFFFF;

// What a widget of a type starts with before its attributes are applied; a type names
// only the fields that are not zero.
struct wdg_defaults_t {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float aspect = 0.0f, depth = 0.0f;
  // Style colours as 0xRRGGBBAA; 0 stays transparent black.
  uint32_t foreground = 0, background = 0, hover = 0, text = 0;
  int32_t drawBackground = 0, drawBorder = 0, drawHover = 0;  // the style's drawing flags
};

// The look of the push controls (BUTTON, CHECKBOX, RADIOBUTTON): filled, framed, lit under the mouse.
// clang-format off
constexpr wdg_defaults_t kWdgControlDefaults = {.aspect = 1.0f, .foreground = kWdgForeground,
                                                .background = kWdgBackground, .hover = kWdgForeground,
                                                .text = kWdgWhite, .drawBackground = 1, .drawBorder = 1, .drawHover = 1};
// clang-format on

// How a type takes the mouse: not at all, or with the callback seeing window or widget coordinates.
enum { WDG_MOUSE_NONE = 0, WDG_MOUSE_WINDOW = 1, WDG_MOUSE_LOCAL = 2 };

// A widget type: its element name, defaults, initialisation and event hooks.
struct wdg_type_t {
  const char* name = nullptr;
  int32_t number = 0;
  const char* tag = nullptr;  // log tag, e.g. "[widget][button]"
  wdg_defaults_t defaults = {};
  int32_t (*init)(wdg_widget_t* widget, int32_t count, char** names, char** values) = nullptr;
  // Event hooks; a null hook leaves the event alone.
  int32_t mouse = WDG_MOUSE_NONE;
  void (*press)(wdg_widget_t* widget, const wm_mouse_t& mouse) = nullptr;  // left button held over the widget
  void (*draw)(wdg_widget_t* widget) = nullptr;                            // WDG_EV_DRAW while visible
  void (*show)(wdg_widget_t* widget) = nullptr;                            // WDG_EV_SHOW
  void (*changed)(wdg_widget_t* widget) = nullptr;                         // WDG_EV_CHANGED
  // A type that handles its events itself (WINDOW, GROUP) sets this; the hooks above are not used then.
  int32_t (*event)(wdg_widget_t* widget, wm_event_t* event) = nullptr;
};

struct wdg_widget_t {
  wdg_set_t* set;            // the widgets created before this one
  const wdg_type_t* type;
  wm_window_t* window;       // the set's window
  wm_window_t* ownWindow;    // the window a WINDOW widget created
  int32_t resizable, dnd;
  int32_t gid, id;
  char* name;
  char* title;
  int32_t typeNumber;
  char* source;
  char* background;
  int32_t filter;
  int32_t x, y, x2, y2;
  int32_t serial;
  int32_t width, height;
  int32_t textWidth, textHeight;
  float aspect, depth;
  int32_t visible, hover, fullscreen, disabled, pressed;
  int32_t value;
  float valueFloat;
  char* valueText;
  wdg_style_t style;
  int32_t fontId, fontIdSet;
  FR_Font_t* font;           // the font texts are rendered with (from FONTID or the style)
  int32_t ownsFont;          // style.font was created by this widget
  wdg_texture_t texture;     // text bitmap, image or window background
  wdg_callback_t callback;
  int32_t* members;          // GROUP: member ids ("WID list")
  int32_t memberCount;
};

// ---- widget.cpp: set walking and attribute parsing ----
const wdg_type_t* wdgFindType(const char* element);
// The widget with that id among `set`, or null (no error set).
wdg_widget_t* wdgFindIn(wdg_set_t* set, int32_t id);
// The whole set of the widget's window (all widgets, newest first), or the widget's own
// earlier widgets when the window has no set yet.
wdg_set_t* wdgFullSet(wdg_widget_t* widget);
// The windows' event callback: every widget of the set stored with the window (option 105)
// sees the event, newest widget first.
int32_t wdgDispatchWindowEvent(wm_event_t* event);
// Hands one event to the widget: to its type's own handler, or to the type's hooks.
int32_t wdgHandleEvent(wdg_widget_t* widget, wm_event_t* event);
// Sends an engine event of the given type to one widget.
void wdgSendEvent(wdg_widget_t* widget, int32_t type);
// The defaults and the default style block of the widget's type.
void wdgSetDefaults(wdg_widget_t* widget);
// Applies the attributes: strictly (an unknown name fails the widget with error 10) or
// leniently (unknown names are skipped, for STYLE). 0 or -1.
int32_t wdgApplyAttributes(wdg_widget_t* widget, int32_t count, char** names, char** values, bool strict);
// Defaults, then the attributes strictly: the start of most initialisations.
int32_t wdgInitCommon(wdg_widget_t* widget, int32_t count, char** names, char** values);
// Value parsers.
int32_t wdgParseBool(const char* text);
int32_t wdgParseColour(const char* text, wdg_colour_t out);
int32_t wdgParseEncoding(const char* text);
int32_t wdgParseFilter(const char* text);
int32_t wdgParseAlign(const char* text);
// Mouse handling of the types that take the mouse: hover, the type's press hook and the
// callback; answers 1 when the event hit the widget.
int32_t wdgHandleMouse(wdg_widget_t* widget, wm_event_t* event);
// The press hook of BUTTON and PROGRESS: the widget shows as pressed while the button is held.
void wdgHoldPressed(wdg_widget_t* widget, const wm_mouse_t& mouse);
// Logs the standard "new widget" line of a type, from the type's own source.
#define WDG_LOG_NEW(widget)                                                                                           \
  SYS_DbgLogLevel(SYS_LOG_VERBOSE, "%s[%s:%d:%s()]  - new widget: %s (%d) : %d, %d, %d %dx%d\n", (widget)->type->tag, \
                  SYS_SourceName(__FILE__), __LINE__, __func__, (widget)->type->name, (widget)->typeNumber,           \
                  (widget)->x, (widget)->y, (widget)->serial, (widget)->width, (widget)->height)
// Releases the strings, group list and owned font of a widget (not the texture).
void wdgReleaseStrings(wdg_widget_t* widget);

// ---- widget-font.cpp: fonts of FONT and STYLE widgets ----
// Registers the font file, creates the font for the style's encoding with the given
// alignment and selects `faceName` (or the file itself) at the style's size.
int32_t wdgCreateFont(wdg_widget_t* widget, const char* fontFile, const char* faceName, int32_t horizontal,
                      int32_t vertical);
// Resolves FONTID (or the style's font) into widget->font; -1 with error 10 when the id is
// set but no earlier FONT or STYLE with a font has it. `missingLine` is logged then.
int32_t wdgResolveFont(wdg_widget_t* widget);

// ---- widget-text.cpp: text bitmaps ----
// Creates the text bitmap (width x height), names it "label-%d" (or the prefix given) and
// renders the title into it.
int32_t wdgTextCreate(wdg_widget_t* widget, int32_t width, int32_t height, const char* prefix);
// Renders `text` (the title when null) into the bitmap again; marks the texture for upload.
void wdgTextRender(wdg_widget_t* widget, const char* text);
// Renders the title again: the show and changed hook of the text widgets.
void wdgTitleRender(wdg_widget_t* widget);
// Draws the text quad (text width x text height) with its top-left corner at x, y.
void wdgTextDraw(wdg_widget_t* widget, float x, float y);

// ---- widget-texture.cpp ----
int32_t wdgTextureLoad(wdg_texture_t* texture, const char* file, int32_t filter);
// Uploads when needed and binds; 0, or -1 when there is nothing to bind.
int32_t wdgTextureBind(wdg_texture_t* texture);
// Deletes the GL texture (the set's context must be current) and frees the bitmap.
void wdgTextureRelease(wdg_texture_t* texture);

// ---- widget-draw.cpp: immediate-mode helpers in window pixels ----
void wdgGLColour(const wdg_colour_t colour);
void wdgFillRect(float x, float y, float width, float height, const wdg_colour_t colour);
// Background (or hover) fill and the four border edges, as the style's flags say.
void wdgDrawBox(wdg_widget_t* widget);
// A textured quad with texture coordinates (0, v0)-(u1, v1).
void wdgTexturedQuad(float x, float y, float width, float height, float u1, float v0, float v1);

// ---- the type table entries (one source each; CHECKBOX and RADIOBUTTON share one) ----
extern const wdg_type_t wdg_window_type, wdg_button_type, wdg_img_type, wdg_frame_type, wdg_line_type,
    wdg_label_type, wdg_font_type, wdg_group_type, wdg_checkbox_type, wdg_radiobutton_type, wdg_style_type,
    wdg_progress_type;
