// CHECKBOX: a box with a check mark and a text; a click toggles its value.
#include "framework/widgets/widget-internal.h"

namespace {

int32_t CheckboxInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  if (wdgResolveFont(widget) != 0 || wdgTextCreate(widget, WDG_TEXT_BITMAP_W, WDG_TEXT_BITMAP_H, "label") != 0)
    return -1;
  WDG_LOG_NEW(widget);
  return 0;
}


}  // namespace

const wdg_type_t wdg_checkbox_type = {"CHECKBOX", WDG_CHECKBOX, "[widget][checkbox]", CheckboxInit, wdgChoiceEvent};
