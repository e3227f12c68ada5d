// RADIOBUTTON: an exclusive choice among the radio buttons of the same group id (GID).
// A radio button described with a non-zero VALUE becomes the selected one.
#include "framework/base/list.h"
#include "framework/widgets/widget-internal.h"

namespace {

int32_t RadioInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  if (wdgResolveFont(widget) != 0 || wdgTextCreate(widget, WDG_TEXT_BITMAP_W, WDG_TEXT_BITMAP_H, "label") != 0)
    return -1;
  if (widget->value) {
    for (SYS_List_t* node = widget->set; node; node = node->next) {
      auto* other = static_cast<wdg_widget_t*>(node->item);
      if (other->typeNumber == WDG_RADIOBUTTON && other->gid == widget->gid) other->value = 0;
    }
  }
  WDG_LOG_NEW(widget);
  return 0;
}


}  // namespace

const wdg_type_t wdg_radiobutton_type = {"RADIOBUTTON", WDG_RADIOBUTTON, "[widget][radiobutton]", RadioInit,
                                         wdgChoiceEvent};
