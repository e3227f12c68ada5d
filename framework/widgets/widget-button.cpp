// BUTTON: a push button with a centred text, or with an image that holds its four
// states (normal, hovered, pressed, disabled) as a vertical strip.
#include "framework/base/log.h"
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"

namespace {

// The states of a button image, top to bottom.
constexpr int32_t kStateNormal = 0, kStateHovered = 1, kStatePressed = 2, kStateDisabled = 3, kStateCount = 4;

int32_t ButtonInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  // An image button needs neither font nor text bitmap, as its image occupies the same texture
  // record. For a text button the font is resolved first, because creating the text bitmap renders
  // the title with it.
  if (widget->source) {
    SYS_LOG(SYS_LOG_VERBOSE, "[widget][button]", " button texture: %s\n", widget->source);
  } else if (wdgResolveFont(widget) != 0 ||
             wdgTextCreate(widget, WDG_TEXT_BITMAP_W, WDG_TEXT_BITMAP_H, "label") != 0) {
    return -1;
  }
  WDG_LOG_NEW(widget);
  return 0;
}

// The image decides the button's size, overriding any width and height described: a strip of 80 x
// 96 pixels makes a button of 80 x 24. A failed load leaves the size unchanged.
void LoadImage(wdg_widget_t* widget) {
  if (wdgTextureLoad(&widget->texture, widget->source, widget->filter) != 0) return;
  widget->width = widget->texture.bitmap->width;
  widget->height = widget->texture.bitmap->height / kStateCount;
}

void DrawImage(wdg_widget_t* widget) {
  if (wdgTextureBind(&widget->texture) != 0) return;
  // Disabled outranks pressed, and pressed outranks hovered, as a held button is usually under the
  // mouse too.
  int32_t state = widget->disabled  ? kStateDisabled
                  : widget->pressed ? kStatePressed
                  : widget->hover   ? kStateHovered
                                    : kStateNormal;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // Selects one quarter of the strip: pressed is state 2 and spans v from 0.5 to 0.75.
  wdgTexturedQuad(float(widget->x), float(widget->y), float(widget->width), float(widget->height), 1.0f,
                  float(state) / kStateCount, float(state + 1) / kStateCount);
}

void Draw(wdg_widget_t* widget) {
  if (widget->source) return DrawImage(widget);
  wdgDrawBox(widget);
  int32_t x = widget->x + (widget->width - widget->textWidth) / 2;
  // The text moves down one pixel while pressed, the only pressed effect drawn here for a text
  // button.
  int32_t y = widget->y + (widget->height - widget->textHeight) / 2 + (widget->pressed ? 1 : 0);
  wdgTextDraw(widget, float(x), float(y));
}

void Show(wdg_widget_t* widget) {
  // Showing again reuses the loaded image, while Changed loads it anew because the source may
  // differ.
  if (widget->source && !widget->texture.bitmap) LoadImage(widget);
  if (!widget->source) wdgTitleRender(widget);
}

void Changed(wdg_widget_t* widget) {
  if (widget->source)
    LoadImage(widget);
  else
    wdgTitleRender(widget);
}

}  // namespace

// clang-format off
const wdg_type_t wdg_button_type = {
    .name = "BUTTON", .number = WDG_BUTTON, .tag = "[widget][button]", .defaults = kWdgControlDefaults,
    .init = ButtonInit, .mouse = WDG_MOUSE_WINDOW, .press = wdgHoldPressed, .draw = Draw, .show = Show,
    .changed = Changed};
// clang-format on
