// The widget engine's core: loading a set from its XML description, the type
// table, attribute parsing, the defaults each type declares, event dispatch from the
// window to each type's hooks, and the entry points that read and change widgets.
#include "framework/widgets/widget.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/list.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/xml.h"
#include "framework/widgets/widget-internal.h"

namespace {

// Builds a widget set by passing each known XML element to its type's init, then drives the set by
// events. A set is a linked list whose head is the newest widget; after parsing, the final head
// becomes the window's user data, where the dispatcher finds it. Events reach a type's own event
// function or, if it has none, its hooks. The entry points clear the last error and check their
// arguments, and those that change a widget then send it the matching event. Only wdgShow, wdgDraw
// and wdgProcess repaint.
int32_t loadCounter = 100000000;
int32_t widgetIndex = 0;

// Element names in lookup order.
const wdg_type_t* const types[] = {
    &wdg_window_type, &wdg_button_type, &wdg_img_type,      &wdg_frame_type,       &wdg_line_type,
    &wdg_label_type,  &wdg_font_type,   &wdg_group_type,    &wdg_checkbox_type,    &wdg_radiobutton_type,
    &wdg_style_type,  &wdg_progress_type};

// With several live windows the one declared last is found, because the list runs from newest to
// oldest. A null set counts as an empty list.
wdg_widget_t* FirstWindowWidget(wdg_set_t* set) {
  for (SYS_List_t* node = set; node; node = node->next) {
    auto* widget = static_cast<wdg_widget_t*>(node->item);
    if (widget->typeNumber == WDG_WINDOW && widget->ownWindow) return widget;
  }
  return nullptr;
}

// Widgets in document order (oldest first): the order of painting and showing.
std::vector<wdg_widget_t*> DocumentOrder(wdg_set_t* set) {
  std::vector<wdg_widget_t*> widgets;
  for (SYS_List_t* node = set; node; node = node->next) widgets.push_back(static_cast<wdg_widget_t*>(node->item));
  // XML_open puts each new widget at the head of the list, so the order is turned round here.
  return std::vector<wdg_widget_t*>(widgets.rbegin(), widgets.rend());
}

// The UNLOAD event goes first, while the strings, the texture and the window are still there for
// the type to use. This also runs on a widget whose init failed halfway, so unload code must cope
// with fields that were never filled. During wdgUnload the newer widgets are already freed at this
// point, so that code must not walk the set either.
void ReleaseWidget(wdg_widget_t* widget) {
  wdgSendEvent(widget, WDG_EV_UNLOAD);
  wdgTextureRelease(&widget->texture);
  wdgReleaseStrings(widget);
  SYS_MemFree(&widget);
}

// Runs for each opening element. An unknown element or a failing widget is skipped and the rest of
// the document still loads. The parser's user pointer carries the list head from one element to
// the next.
void XML_open(SYS_XML_t* xml, const char* element, int32_t count, char** names, char** values) {
  const wdg_type_t* type = wdgFindType(element);
  if (!type) return;
  auto* set = static_cast<wdg_set_t*>(SYS_XMLGetUser(xml));
  auto* widget = static_cast<wdg_widget_t*>(SYS_MemGet(sizeof(wdg_widget_t), "new widget"));
  if (!widget) return;
  wdg_widget_t* window = FirstWindowWidget(set);
  // The first WINDOW finds no window to belong to and is known by its ownWindow alone; the error
  // noted for it is cleared at the end of wdgLoad.
  if (window)
    widget->window = window->ownWindow;
  else
    errSetLastError(WDG_ERR_NOT_FOUND);
  // This is the list before the widget joins it, so init can look up only elements that stand
  // earlier in the document.
  widget->set = set;
  widget->type = type;
  widget->typeNumber = type->number;
  widget->serial = loadCounter + widgetIndex++;
  if (type->init(widget, count, names, values) != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[widget]", " ! error in initialization: %s\n", type->name);
    ReleaseWidget(widget);
    return;
  }
  SYS_List_t* head = SYS_ListAddFirst(set, widget);
  // An unchanged head means the widget was not added, and nothing else would free it.
  if (head == set) {
    ReleaseWidget(widget);
    return;
  }
  SYS_XMLSetUser(xml, head);
}

// ---- attribute parsing ----

int32_t ParseInt(const char* text) {
  // Parsed in 64 bits and then limited, so 3000000000 becomes 2147483647 instead of wrapping. 12px
  // gives 12, and text that doesn't start with a number gives 0.
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float ParseFloat(const char* text) {
  float value = strtof(text, nullptr);
  return value == value ? value : 0.0f;  // NaN reads as 0
}

bool Is(const char* name, const char* wanted) { return strcasecmp(name, wanted) == 0; }

// Copies before freeing, so value may be the very string that is being replaced. The field owns
// the copy.
void Replace(char** field, const char* value) {
  char* copy = SYS_StrDup(value);
  SYS_MemFree(field);
  *field = copy;
}

// The spelling picks one of three fields: 12 goes to value, 0.5 to valueFloat and everything else
// to valueText, including an empty string and -3, since a sign is not a digit. The other two
// fields keep what they had. A progress bar reads valueFloat, so it needs 1.0 rather than 1 to
// start full.
void SetValue(wdg_widget_t* widget, const char* text) {
  bool digits = *text != 0, dot = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.')
      dot = true;
    else if (*p < '0' || *p > '9')
      digits = false;
  }
  if (digits && !dot)
    widget->value = ParseInt(text);
  else if (digits)
    widget->valueFloat = ParseFloat(text);
  else
    Replace(&widget->valueText, text);
}

// Copies the style block of the STYLE widget with that id; its font stays the STYLE's.
int32_t CopyStyle(wdg_widget_t* widget, int32_t id) {
  // The search covers earlier elements only, so a STYLE has to stand before the widgets that use
  // it.
  wdg_widget_t* source = wdgFindIn(widget->set, id);
  if (!source) return errFail(WDG_ERR_NOT_FOUND);
  if (source->typeNumber != WDG_STYLE) {
    SYS_LOG(SYS_LOG_VERBOSE, "[widget][utils]", " ! requested item isn't style.\n");
    return errFail(WDG_ERR_INVALID);
  }
  // The path is duplicated because each widget frees its own. The font pointer is shared instead,
  // and ownsFont is cleared below so that this widget never frees it.
  char* path = source->style.fontPath ? SYS_StrDup(source->style.fontPath) : nullptr;
  if (widget->ownsFont) FR_FreeFont(&widget->style.font);
  SYS_MemFree(&widget->style.fontPath);
  // Replaces the whole block, so the order of attributes matters: a colour given before STYLE is
  // lost, one given after it overrides the copied colour.
  widget->style = source->style;
  widget->style.fontPath = path;
  widget->ownsFont = 0;
  return 0;
}

// One general attribute; 1 when the name is known, 0 when not, -1 when it fails the widget.
int32_t ApplyGeneral(wdg_widget_t* widget, const char* name, const char* value) {
  wdg_style_t& style = widget->style;
  // WID is accepted and ignored, so that strict types don't refuse a widget carrying it. FONTID
  // also sets a flag, since the number alone could not tell a given 0 from a missing id.
  if (Is(name, "WIDTH")) widget->width = ParseInt(value);
  else if (Is(name, "HEIGHT")) widget->height = ParseInt(value);
  else if (Is(name, "X")) widget->x = ParseInt(value);
  else if (Is(name, "Y")) widget->y = ParseInt(value);
  else if (Is(name, "TITLE")) Replace(&widget->title, value);
  else if (Is(name, "ID")) widget->id = ParseInt(value);
  else if (Is(name, "FULLSCREEN")) widget->fullscreen = ParseInt(value);
  else if (Is(name, "BGCOLOR")) wdgParseColour(value, style.colours[WDG_COLOUR_BACKGROUND]);
  else if (Is(name, "FGCOLOR")) wdgParseColour(value, style.colours[WDG_COLOUR_FOREGROUND]);
  else if (Is(name, "OCOLOR")) wdgParseColour(value, style.colours[WDG_COLOUR_HOVER]);
  else if (Is(name, "COLOR")) wdgParseColour(value, style.colours[WDG_COLOUR_TEXT]);
  else if (Is(name, "BGFILTER")) widget->filter = wdgParseFilter(value);
  else if (Is(name, "BG")) Replace(&widget->background, value);
  else if (Is(name, "SRC")) Replace(&widget->source, value);
  else if (Is(name, "ASPECT")) widget->aspect = ParseFloat(value);
  else if (Is(name, "X2")) widget->x2 = ParseInt(value);
  else if (Is(name, "Y2")) widget->y2 = ParseInt(value);
  else if (Is(name, "DEPTH")) widget->depth = ParseFloat(value);
  else if (Is(name, "NAME")) Replace(&widget->name, value);
  else if (Is(name, "SIZE")) style.fontSize = ParseInt(value);
  else if (Is(name, "BOLD")) style.bold = wdgParseBool(value);
  else if (Is(name, "ITALIC")) style.italic = wdgParseBool(value);
  else if (Is(name, "FONTID")) widget->fontId = ParseInt(value), widget->fontIdSet = 1;
  else if (Is(name, "ENCODING")) style.encoding = wdgParseEncoding(value);
  else if (Is(name, "FONTNAME")) Replace(&style.fontPath, value);
  else if (Is(name, "WID")) {}
  else if (Is(name, "GID")) widget->gid = ParseInt(value);
  else if (Is(name, "STYLE")) return CopyStyle(widget, ParseInt(value)) == 0 ? 1 : -1;
  else if (Is(name, "VALUE")) SetValue(widget, value);
  else if (Is(name, "RESIZEABLE")) widget->resizable = wdgParseBool(value);
  else if (Is(name, "DND")) widget->dnd = wdgParseBool(value);
  else return 0;
  return 1;
}

void SetColour(wdg_colour_t colour, float red, float green, float blue, float alpha) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
}

// Red sits in the top byte and alpha in the lowest: 0xFF800040 gives 1.0, 0.502, 0.0 and 0.251.
void SetHex(wdg_colour_t colour, uint32_t rgba) {
  SetColour(colour, (rgba >> 24) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f,
            (rgba & 0xFF) / 255.0f);
}

void DefaultStyle(wdg_style_t& style, const wdg_defaults_t& defaults) {
  // Overwrites the block without freeing anything, so the style must not own a font or font path
  // yet when the defaults are applied.
  style = wdg_style_t{};
  style.fontSize = 10;
  style.encoding = FR_ENC_UTF8;
  style.halign = FR_ALIGN_NONE;
  style.valign = FR_ALIGN_NONE;
  SetHex(style.colours[WDG_COLOUR_FOREGROUND], defaults.foreground);
  SetHex(style.colours[WDG_COLOUR_BACKGROUND], defaults.background);
  SetHex(style.colours[WDG_COLOUR_HOVER], defaults.hover);
  SetHex(style.colours[WDG_COLOUR_TEXT], defaults.text);
  style.background = defaults.drawBackground;
  style.border = defaults.drawBorder;
  style.hover = defaults.drawHover;
}

// The type's hooks for the events it does not handle itself.
int32_t RunHooks(wdg_widget_t* widget, wm_event_t* event) {
  const wdg_type_t* type = widget->type;
  switch (event->type) {
    case WM_EV_MOUSE: return type->mouse != WDG_MOUSE_NONE ? wdgHandleMouse(widget, event) : 0;
    case WDG_EV_DRAW:
      // Only drawing depends on visible; a hidden widget still runs its changed hook, which keeps
      // its content current.
      if (widget->visible && type->draw) type->draw(widget);
      break;
    case WDG_EV_SHOW:
      if (type->show) type->show(widget);
      break;
    case WDG_EV_CHANGED:
      if (type->changed) type->changed(widget);
      break;
    default: break;
  }
  return 0;
}

}  // namespace

// ---- shared helpers ----

int32_t wdgDispatchWindowEvent(wm_event_t* event) {
  auto* set = reinterpret_cast<wdg_set_t*>(wmOptions(event->window, WM_OPT_GETUSERDATA, 0));
  // A hit does not end the loop, because the widgets the mouse has left need the event too, to
  // drop their hover state. A callback must not unload the set from here: the loop still reads the
  // node's next link afterwards.
  for (SYS_List_t* node = set; node; node = node->next) {
    auto* widget = static_cast<wdg_widget_t*>(node->item);
    wdgHandleEvent(widget, event);
  }
  return 0;
}

// An event function replaces the hooks completely, so a type that has one must take care of its
// own drawing and mouse handling.
int32_t wdgHandleEvent(wdg_widget_t* widget, wm_event_t* event) {
  if (widget->type->event) return widget->type->event(widget, event);
  return RunHooks(widget, event);
}

const wdg_type_t* wdgFindType(const char* element) {
  if (!element) return nullptr;
  for (const wdg_type_t* type : types)
    if (strcasecmp(type->name, element) == 0) return type;
  return nullptr;
}

// When ids repeat, the widget declared last wins, because the search starts at the newest.
wdg_widget_t* wdgFindIn(wdg_set_t* set, int32_t id) {
  for (SYS_List_t* node = set; node; node = node->next) {
    auto* widget = static_cast<wdg_widget_t*>(node->item);
    if (widget->id == id) return widget;
  }
  return nullptr;
}

// widget->set holds only the widgets older than this one, while the window's user data holds the
// complete list. During loading that data is not there yet and the older widgets are the answer.
wdg_set_t* wdgFullSet(wdg_widget_t* widget) {
  wm_window_t* window = widget->window ? widget->window : widget->ownWindow;
  if (window) {
    auto* set = reinterpret_cast<wdg_set_t*>(wmOptions(window, WM_OPT_GETUSERDATA, 0));
    if (set) return set;
  }
  return widget->set;
}

// Calls the widget's handler directly, past the window manager, and drops the result. The first
// WINDOW has no parent window, so its own is named in the event.
void wdgSendEvent(wdg_widget_t* widget, int32_t type) {
  wm_event_t event{};
  event.type = type;
  event.window = widget->window ? widget->window : widget->ownWindow;
  wdgHandleEvent(widget, &event);
}

void wdgSetDefaults(wdg_widget_t* widget) {
  const wdg_defaults_t& defaults = widget->type->defaults;
  DefaultStyle(widget->style, defaults);
  widget->filter = WDG_FILTER_LINEAR;
  widget->x = defaults.x;
  widget->y = defaults.y;
  widget->width = defaults.width;
  widget->height = defaults.height;
  widget->aspect = defaults.aspect;
  widget->depth = defaults.depth;
}

int32_t wdgApplyAttributes(wdg_widget_t* widget, int32_t count, char** names, char** values, bool strict) {
  // Applied in the order given, so a repeated attribute takes its last value. After a failure the
  // earlier ones stay applied, and XML_open discards the widget.
  for (int32_t i = 0; i < count; ++i) {
    int32_t known = ApplyGeneral(widget, names[i], values[i]);
    if (known < 0) return -1;
    // STYLE passes false because its own keys are unknown here; it reads them in a second pass.
    if (known == 0 && strict) {
      SYS_LOG(SYS_LOG_VERBOSE, "[widget][utils]", " ! unknown parameter: %s(%s)\n", names[i], values[i]);
      return errFail(WDG_ERR_INVALID);
    }
  }
  return 0;
}

int32_t wdgInitCommon(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  // The defaults must come first: applied later they would undo the attributes and lose a font
  // path already allocated.
  wdgSetDefaults(widget);
  return wdgApplyAttributes(widget, count, names, values, true);
}

int32_t wdgParseBool(const char* text) {
  if (!text) return 0;
  for (const char* word : {"true", "yes", "on", "enable"})
    if (strcasecmp(text, word) == 0) return 1;
  // The number has to be spelled exactly 1; both 2 and 01 read as false.
  return strcmp(text, "1") == 0 ? 1 : 0;
}

int32_t wdgParseColour(const char* text, wdg_colour_t out) {
  if (!text) return -1;
  // Needs all eight digits, alpha last: FF0000FF is opaque red, while FF0000 reads as 0x00FF0000,
  // green with alpha 0. Text without hex digits sets all four parts to 0.
  SetHex(out, static_cast<uint32_t>(strtoul(text, nullptr, 16)));
  return 0;
}

int32_t wdgParseEncoding(const char* text) {
  struct Name {
    const char* name;
    int32_t encoding;
  };
  static const Name names[] = {{"UNICODE", FR_ENC_UCS2}, {"UTF8", FR_ENC_UTF8},   {"ISO-8859-1", FR_ENC_ISO88591},
                               {"ISO88591", FR_ENC_ISO88591}, {"ISO-8859-2", FR_ENC_ISO88592},
                               {"ISO88592", FR_ENC_ISO88592}};
  for (const Name& n : names)
    if (text && strcasecmp(text, n.name) == 0) return n.encoding;
  // An unknown name is reported as -1, unlike in the filter and alignment parsers, which fall back
  // to a default.
  return -1;
}

int32_t wdgParseFilter(const char* text) {
  // The position in this list is the filter number, which SetFilter uses as a table index.
  static const char* const names[] = {"nearest", "linear", "mipmap_nearest", "mipmap_linear"};
  for (int32_t i = 0; i < 4; ++i)
    if (text && strcasecmp(text, names[i]) == 0) return i;
  return WDG_FILTER_LINEAR;
}

int32_t wdgParseAlign(const char* text) {
  struct Name {
    const char* name;
    int32_t align;
  };
  static const Name names[] = {{"none", FR_ALIGN_NONE},     {"top", FR_ALIGN_TOP},   {"bottom", FR_ALIGN_BOTTOM},
                               {"center", FR_ALIGN_CENTER}, {"middle", FR_ALIGN_CENTER}, {"left", FR_ALIGN_LEFT},
                               {"right", FR_ALIGN_RIGHT}};
  for (const Name& n : names)
    if (text && strcasecmp(text, n.name) == 0) return n.align;
  return FR_ALIGN_NONE;
}

int32_t wdgHandleMouse(wdg_widget_t* widget, wm_event_t* event) {
  if (event->type != WM_EV_MOUSE || !widget->visible || widget->disabled) return 0;
  // Cleared before the test, so both flags describe just the latest mouse event and go out when
  // the mouse leaves.
  widget->hover = 0;
  widget->pressed = 0;
  const wm_mouse_t& mouse = event->mouse;
  // The edges are exclusive: with x 10 and width 100 the mouse hits from 11 to 109, which becomes
  // 0 to 98 in the local coordinates below.
  bool inside = widget->x < mouse.x && mouse.x < widget->x + widget->width && widget->y < mouse.y &&
                mouse.y < widget->y + widget->height;
  if (!inside) return 0;
  widget->hover = 1;
  // Runs ahead of the callback, so the callback sees the new state.
  if (mouse.left && widget->type->press) widget->type->press(widget, mouse);
  if (widget->callback) {
    // Changed in a copy, because the same event goes on to other widgets that need window
    // coordinates.
    wm_event_t copy = *event;
    if (widget->type->mouse == WDG_MOUSE_LOCAL) {
      copy.mouse.x = mouse.x - widget->x - 1;
      copy.mouse.y = mouse.y - widget->y - 1;
    }
    widget->callback(widget, &copy);
  }
  return 1;
}

// wdgHandleMouse clears pressed ahead of each press hook, so the flag lasts only while mouse
// events keep arriving inside with the left button down.
void wdgHoldPressed(wdg_widget_t* widget, const wm_mouse_t&) { widget->pressed = 1; }

void wdgReleaseStrings(wdg_widget_t* widget) {
  SYS_MemFree(&widget->name);
  SYS_MemFree(&widget->title);
  SYS_MemFree(&widget->source);
  SYS_MemFree(&widget->background);
  SYS_MemFree(&widget->valueText);
  SYS_MemFree(&widget->style.fontPath);
  SYS_MemFree(&widget->members);
  widget->memberCount = 0;
  // A font borrowed from a STYLE is merely forgotten here; freeing it would break the other
  // widgets that share it.
  if (widget->ownsFont && widget->style.font) FR_FreeFont(&widget->style.font);
  widget->style.font = nullptr;
  widget->font = nullptr;
  widget->ownsFont = 0;
}

// ---- entry points ----

int32_t wdgInit() {
  errClear();
  return 0;
}

wdg_set_t* wdgLoad(int32_t kind, const char* source) {
  errClear();
  ++loadCounter;
  widgetIndex = 0;
  SYS_XML_t* xml = SYS_XMLOpen(kind, source);
  if (!xml) return nullptr;
  SYS_XMLSetCB(xml, XML_open, nullptr, nullptr, nullptr);
  SYS_XMLParse(xml);
  auto* set = static_cast<wdg_set_t*>(SYS_XMLGetUser(xml));
  SYS_XMLClose(xml);
  // Errors of skipped widgets end here, so a load that yields a window reports none of them.
  errClear();
  wdg_widget_t* window = FirstWindowWidget(set);
  if (!window) {
    errSetLastError(WDG_ERR_NOT_FOUND);
    // Widgets loaded without a window still belong to the caller, who gets both the set and the
    // error.
    return set;
  }
  // The head changes with each element, so the window gets it only now that the list is complete.
  wmOptions(window->ownWindow, WM_OPT_USERDATA, reinterpret_cast<intptr_t>(set));
  return set;
}

int32_t wdgUnload(wdg_set_t** set) {
  errClear();
  if (!set || !*set) return errFail(WDG_ERR_INVALID);
  SYS_LOG(SYS_LOG_VERBOSE, "[widget]", " - unload widget set.\n");
  wdg_widget_t* window = FirstWindowWidget(*set);
  if (window) {
    // The context must be current when the widgets delete their textures. Clearing the user data
    // next keeps events during the teardown away from freed widgets.
    wmMakeCurrent(window->ownWindow);
    wmOptions(window->ownWindow, WM_OPT_USERDATA, 0);
  }
  for (SYS_List_t* node = *set; node; node = node->next) ReleaseWidget(static_cast<wdg_widget_t*>(node->item));
  SYS_ListRemove(*set);
  *set = nullptr;
  errClear();
  return 0;
}

int32_t wdgShow(wdg_set_t* set) {
  errClear();
  if (!set) return errFail(WDG_ERR_INVALID);
  // Document order, so the window exists before the widgets inside it.
  for (wdg_widget_t* widget : DocumentOrder(set)) {
    // Applies to the whole set, so a widget hidden by wdgHideWidget comes back too.
    widget->visible = 1;
    wdgSendEvent(widget, WDG_EV_SHOW);
  }
  return wdgDraw(set);
}

int32_t wdgHide(wdg_set_t* set) {
  errClear();
  if (!set) return errFail(WDG_ERR_INVALID);
  for (SYS_List_t* node = set; node; node = node->next) {
    auto* widget = static_cast<wdg_widget_t*>(node->item);
    widget->visible = 0;
    wdgSendEvent(widget, WDG_EV_HIDE);
  }
  errClear();
  return 0;
}

int32_t wdgDraw(wdg_set_t* set) {
  errClear();
  if (!set) return errFail(WDG_ERR_INVALID);
  wdg_widget_t* window = FirstWindowWidget(set);
  if (!window || !wmMakeCurrent(window->ownWindow)) {
    errClear();
    return 0;  // nothing to draw into until the window is shown
  }
  // Painted in document order: the window clears first, later elements lie on top.
  for (wdg_widget_t* widget : DocumentOrder(set)) wdgSendEvent(widget, WDG_EV_DRAW);
  // Everything above was painted into the back buffer; the swap shows the finished frame at once.
  wmSwapBuffers(window->ownWindow);
  errClear();
  return 0;
}

int32_t wdgProcess(wdg_set_t* set) {
  errClear();
  if (!set) return errFail(WDG_ERR_INVALID);
  // Events come first, so that what the callbacks change is already in the frame drawn next. One
  // call handles one round and does not loop.
  wmProcessEvents();
  return wdgDraw(set);
}

wdg_widget_t* wdgGetById(wdg_set_t* set, int32_t id) {
  errClear();
  if (!set) return errFailNull(WDG_ERR_INVALID);
  wdg_widget_t* widget = wdgFindIn(set, id);
  // The last error tells the two null results apart: invalid for a null set, not found for an id
  // nobody has.
  if (!widget) errSetLastError(WDG_ERR_NOT_FOUND);
  return widget;
}

wm_window_t* wdgGetWindow(wdg_set_t* set) {
  errClear();
  wdg_widget_t* window = FirstWindowWidget(set);
  if (!window) return errFailNull(WDG_ERR_NOT_FOUND);
  return window->ownWindow;
}

int32_t wdgSetCallback(wdg_set_t* set, wdg_callback_t callback) {
  errClear();
  if (!set) return errFail(WDG_ERR_INVALID);
  // Overwrites callbacks given to single widgets, so wdgSetWidgetCallback has to be called
  // afterwards. A null callback turns reporting off.
  for (SYS_List_t* node = set; node; node = node->next) static_cast<wdg_widget_t*>(node->item)->callback = callback;
  return 0;
}

int32_t wdgSetWidgetCallback(wdg_widget_t* widget, wdg_callback_t callback) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->callback = callback;
  return 0;
}

int32_t wdgSetTitle(wdg_widget_t* widget, const char* title) {
  errClear();
  if (!widget || !title) return errFail(WDG_ERR_INVALID);
  // An empty title is allowed, only null is refused. The event below makes a LABEL render its text
  // again and a WINDOW change its caption.
  Replace(&widget->title, title);
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgSetSource(wdg_widget_t* widget, const char* source) {
  errClear();
  if (!widget || !source) return errFail(WDG_ERR_INVALID);
  Replace(&widget->source, source);
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgGetPos(wdg_widget_t* widget, int32_t* x, int32_t* y) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  // Either pointer may be null when that coordinate is not wanted.
  if (x) *x = widget->x;
  if (y) *y = widget->y;
  return 0;
}

int32_t wdgGetSize(wdg_widget_t* widget, int32_t* width, int32_t* height) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  // Reads the stored size and does not ask the window, which may have been resized since.
  if (width) *width = widget->width;
  if (height) *height = widget->height;
  return 0;
}

int32_t wdgSetPos(wdg_widget_t* widget, int32_t x, int32_t y) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->x = x;
  widget->y = y;
  // One event covers both coordinates, so a window moves once instead of twice.
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgSetSize(wdg_widget_t* widget, int32_t width, int32_t height) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->width = width;
  widget->height = height;
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgShowWidget(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->visible = 1;
  // Does not draw, unlike wdgShow; the widget appears with the next wdgDraw or wdgProcess.
  wdgSendEvent(widget, WDG_EV_SHOW);
  return 0;
}

int32_t wdgHideWidget(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  // Nothing is repainted here, so the old picture stays until the next wdgDraw.
  widget->visible = 0;
  wdgSendEvent(widget, WDG_EV_HIDE);
  return 0;
}

int32_t wdgDisable(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->disabled = 1;
  // The flags have to be cleared here, because wdgHandleMouse returns early for a disabled widget
  // and would leave them standing.
  widget->hover = 0;
  widget->pressed = 0;
  wdgSendEvent(widget, WDG_EV_DISABLE);
  return 0;
}

int32_t wdgEnable(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  widget->disabled = 0;
  wdgSendEvent(widget, WDG_EV_ENABLE);
  return 0;
}

int32_t wdgGetValue(wdg_widget_t* widget) {
  errClear();
  // The failure result is an int like any value, so callers need the last error to tell them
  // apart.
  if (!widget) return errFail(WDG_ERR_INVALID);
  return widget->value;
}

float wdgGetValueFloat(wdg_widget_t* widget) {
  errClear();
  if (!widget) return static_cast<float>(errFail(WDG_ERR_INVALID));
  return widget->valueFloat;
}

const char* wdgGetValueText(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFailNull(WDG_ERR_INVALID);
  // The string stays the widget's own and dies when the text is replaced or the set unloaded. Null
  // without an error means there is no text value.
  return widget->valueText;
}

int32_t wdgSetValue(wdg_widget_t* widget, int32_t value) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  // Touches this field alone; valueFloat and valueText keep their contents.
  widget->value = value;
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgSetValueFloat(wdg_widget_t* widget, float value) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  // Stored as given: 1.7 is read back as 1.7, while a PROGRESS bar limits it and shows 100.0%.
  widget->valueFloat = value;
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgGetId(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  return widget->id;
}

int32_t wdgGetType(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  return widget->typeNumber;
}

int32_t wdgIsDisabled(wdg_widget_t* widget) {
  errClear();
  if (!widget) return errFail(WDG_ERR_INVALID);
  return widget->disabled;
}

int32_t wdgSetColour(wdg_widget_t* widget, int32_t which, const char* colour) {
  errClear();
  // WDG_COLOUR_TEXT serves as the highest index; a colour added after it needs this limit and the
  // one in wdgSetColourRGBA raised.
  if (!widget || !colour || which < 0 || which > WDG_COLOUR_TEXT) return errFail(WDG_ERR_INVALID);
  wdgParseColour(colour, widget->style.colours[which]);
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}

int32_t wdgSetColourRGBA(wdg_widget_t* widget, int32_t which, int32_t red, int32_t green, int32_t blue,
                         int32_t alpha) {
  errClear();
  if (!widget || which < 0 || which > WDG_COLOUR_TEXT) return errFail(WDG_ERR_INVALID);
  // Limits each part to 0..255 before scaling: 300 gives 1.0, -5 gives 0.0 and 128 gives 0.502.
  auto unit = [](int32_t c) { return (c < 0 ? 0 : c > 255 ? 255 : c) / 255.0f; };
  SetColour(widget->style.colours[which], unit(red), unit(green), unit(blue), unit(alpha));
  wdgSendEvent(widget, WDG_EV_CHANGED);
  return 0;
}
