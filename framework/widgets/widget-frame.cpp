// FRAME: a filled rectangle with a one-pixel border.
#include "framework/widgets/widget-internal.h"

namespace {

int32_t FrameInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

}  // namespace

// clang-format off
const wdg_type_t wdg_frame_type = {
    .name = "FRAME", .number = WDG_FRAME, .tag = "[widget][frame]",
    .defaults = {.aspect = 1.0f, .foreground = kWdgForeground, .background = kWdgBackground, .drawBackground = 1,
                 .drawBorder = 1},
    .init = FrameInit, .draw = wdgDrawBox};
// clang-format on
