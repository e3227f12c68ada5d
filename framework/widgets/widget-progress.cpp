// PROGRESS: a bar filled to the float value (0..1) with its percentage as text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/widgets/widget-internal.h"

namespace {

// Draws a bar whose filled part and centred percentage both come from the same limited value.
// Set-up gives the widget a font and a text bitmap; the percentage is rendered into that bitmap on
// show, on change and again with every draw.
int32_t ProgressInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  if (wdgResolveFont(widget) != 0 ||
      wdgTextCreate(widget, WDG_TEXT_BITMAP_W, WDG_TEXT_BITMAP_H, "progress") != 0)
    return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

float Fraction(const wdg_widget_t* widget) {
  float value = widget->valueFloat;
  // NaN is the one value unequal to itself and is caught here because the comparisons in
  // std::clamp would not stop it. 1.7 gives 1.0 and -0.2 gives 0.0.
  return value == value ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

void RenderPercentage(wdg_widget_t* widget) {
  char text[32];
  snprintf(text, sizeof text, "%.1f%%", double(Fraction(widget)) * 100.0);
  wdgTextRender(widget, text);
}

void Draw(wdg_widget_t* widget) {
  wdgDrawBox(widget);
  float fill = (widget->width - 3) * Fraction(widget);
  wdgFillRect(float(widget->x + 2), float(widget->y + 2), fill, float(widget->height - 4),
              widget->style.colours[WDG_COLOUR_FOREGROUND]);
  // Has to come before the text is placed, because it sets textWidth and textHeight: text 40 wide
  // in a bar 200 wide starts 80 pixels in.
  RenderPercentage(widget);
  wdgTextDraw(widget, float(widget->x + (widget->width - widget->textWidth) / 2),
              float(widget->y + (widget->height - widget->textHeight) / 2));
}

}  // namespace

// No hover fill: the bar keeps its look under the mouse.
// clang-format off
const wdg_type_t wdg_progress_type = {
    .name = "PROGRESS", .number = WDG_PROGRESS, .tag = "[widget][progress]",
    .defaults = {.depth = 1.0f, .foreground = kWdgForeground, .background = kWdgBackground, .hover = kWdgForeground,
                 .text = kWdgWhite, .drawBackground = 1, .drawBorder = 1},
    .init = ProgressInit, .mouse = WDG_MOUSE_WINDOW, .press = wdgHoldPressed, .draw = Draw,
    .show = RenderPercentage, .changed = RenderPercentage};
// clang-format on
