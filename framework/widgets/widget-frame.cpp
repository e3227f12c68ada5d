// FRAME: a filled rectangle with a one-pixel border.
#include "framework/widgets/widget-internal.h"

namespace {

int32_t FrameInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

int32_t FrameEvent(wdg_widget_t* widget, wm_event_t* event) {
  if (event->type == WDG_EV_DRAW && widget->visible) wdgDrawBox(widget);
  return 0;
}

}  // namespace

const wdg_type_t wdg_frame_type = {"FRAME", WDG_FRAME, "[widget][frame]", FrameInit, FrameEvent};
