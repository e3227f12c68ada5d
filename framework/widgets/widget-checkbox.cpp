// CHECKBOX and RADIOBUTTON, the two choice widgets: a box with a mark and a text after it.
// A click toggles a check box. A radio button is an exclusive choice among the radio
// buttons of the same group id (GID): a click selects it and clears the others, and one
// described with a non-zero VALUE becomes the selected one of the widgets before it.
#include "framework/base/list.h"
#include "framework/widgets/widget-internal.h"

namespace {

// The mark square: its size and its distance from the left edge; the text starts at kTextLeft.
constexpr int32_t kMarkSize = 10, kMarkLeft = 5, kTextLeft = 22;

int32_t ChoiceInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0 || wdgResolveFont(widget) != 0) return -1;
  return wdgTextCreate(widget, WDG_TEXT_BITMAP_W, WDG_TEXT_BITMAP_H, "label");
}

// Box, mark square (filled when the value is set), text after it.
void DrawChoice(wdg_widget_t* widget) {
  wdgDrawBox(widget);
  const wdg_style_t& style = widget->style;
  float x = float(widget->x + kMarkLeft), y = float(widget->y + (widget->height - kMarkSize) / 2);
  wdgFillRect(x, y, kMarkSize, kMarkSize, style.colours[WDG_COLOUR_FOREGROUND]);
  wdgFillRect(x + 1, y + 1, kMarkSize - 2, kMarkSize - 2, style.colours[WDG_COLOUR_BACKGROUND]);
  if (widget->value) wdgFillRect(x + 2.5f, y + 2.5f, 5, 5, style.colours[WDG_COLOUR_FOREGROUND]);
  wdgTextDraw(widget, float(widget->x + kTextLeft), float(widget->y + (widget->height - widget->textHeight) / 2));
}

// ---- CHECKBOX ----

int32_t CheckboxInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (ChoiceInit(widget, count, names, values) != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

void CheckboxPress(wdg_widget_t* widget, const wm_mouse_t& mouse) {
  // One toggle per click: the press, not every motion while the button stays held.
  if (mouse.action == WM_MOUSE_LEFT_DOWN) widget->value = widget->value ? 0 : 1;
}

// ---- RADIOBUTTON ----

// Clears the radio buttons of the widget's group among `widgets`.
void ClearGroup(SYS_List_t* widgets, const wdg_widget_t* widget) {
  for (SYS_List_t* node = widgets; node; node = node->next) {
    auto* other = static_cast<wdg_widget_t*>(node->item);
    if (other->typeNumber == WDG_RADIOBUTTON && other->gid == widget->gid) other->value = 0;
  }
}

int32_t RadioInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (ChoiceInit(widget, count, names, values) != 0) return -1;
  if (widget->value) ClearGroup(widget->set, widget);
  WDG_LOG_NEW(widget);
  return 0;
}

void RadioPress(wdg_widget_t* widget, const wm_mouse_t&) {
  ClearGroup(wdgFullSet(widget), widget);
  widget->value = 1;
}

}  // namespace

// clang-format off
const wdg_type_t wdg_checkbox_type = {
    .name = "CHECKBOX", .number = WDG_CHECKBOX, .tag = "[widget][checkbox]", .defaults = kWdgControlDefaults,
    .init = CheckboxInit, .mouse = WDG_MOUSE_WINDOW, .press = CheckboxPress, .draw = DrawChoice,
    .show = wdgTitleRender, .changed = wdgTitleRender};
// clang-format on

// clang-format off
const wdg_type_t wdg_radiobutton_type = {
    .name = "RADIOBUTTON", .number = WDG_RADIOBUTTON, .tag = "[widget][radiobutton]", .defaults = kWdgControlDefaults,
    .init = RadioInit, .mouse = WDG_MOUSE_WINDOW, .press = RadioPress, .draw = DrawChoice,
    .show = wdgTitleRender, .changed = wdgTitleRender};
// clang-format on
