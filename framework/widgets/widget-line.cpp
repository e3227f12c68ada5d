// LINE: a straight line from (X, Y) to (X2, Y2), DEPTH pixels wide, in the foreground colour.
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"

namespace {

int32_t LineInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

void Draw(wdg_widget_t* widget) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glLineWidth(widget->depth > 0 ? widget->depth : 1.0f);
  wdgGLColour(widget->style.colours[WDG_COLOUR_FOREGROUND]);
  glBegin(GL_LINES);
  glVertex2f(widget->x + 0.5f, widget->y + 0.5f);
  glVertex2f(widget->x2 + 0.5f, widget->y2 + 0.5f);
  glEnd();
  glLineWidth(1.0f);
}

}  // namespace

// clang-format off
const wdg_type_t wdg_line_type = {.name = "LINE", .number = WDG_LINE, .tag = "[widget][line]",
                                  .defaults = {.depth = 1.0f, .foreground = kWdgForeground}, .init = LineInit,
                                  .draw = Draw};
// clang-format on
