// LABEL: one line of text in a bitmap of the widget's size, placed by the style's text
// alignment (top-left unless a style says otherwise).
#include "framework/widgets/widget-internal.h"

namespace {

int32_t LabelInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  if (wdgResolveFont(widget) != 0 || wdgTextCreate(widget, widget->width, widget->height, "label") != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

// Start of the text inside [start, start + room): centred, at the far end, or at the start.
int32_t Place(int32_t start, int32_t room, int32_t size, int32_t align, int32_t farEnd) {
  if (align == FR_ALIGN_CENTER) return start + (room - size) / 2;
  if (align == farEnd) return start + room - size;
  return start;
}

void Draw(wdg_widget_t* widget) {
  const wdg_style_t& style = widget->style;
  int32_t x = Place(widget->x, widget->width, widget->textWidth, style.halign, FR_ALIGN_RIGHT);
  int32_t y = Place(widget->y, widget->height, widget->textHeight, style.valign, FR_ALIGN_BOTTOM);
  wdgTextDraw(widget, float(x), float(y));
}

}  // namespace

// clang-format off
const wdg_type_t wdg_label_type = {
    .name = "LABEL", .number = WDG_LABEL, .tag = "[widget][label]",
    .defaults = {.width = 256, .height = 32, .foreground = kWdgForeground}, .init = LabelInit, .draw = Draw,
    .show = wdgTitleRender, .changed = wdgTitleRender};
// clang-format on
