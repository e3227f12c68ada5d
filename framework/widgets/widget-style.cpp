// STYLE: a reusable style block (colours, font, drawing flags) that other widgets copy
// whole with their STYLE attribute. Unknown names are skipped here, not refused.
#include <strings.h>

#include <cstdlib>

#include "framework/base/mem.h"
#include "framework/widgets/widget-internal.h"

namespace {

bool Is(const char* name, const char* wanted) { return strcasecmp(name, wanted) == 0; }

int32_t Int(const char* text) { return static_cast<int32_t>(strtol(text, nullptr, 10)); }

// One key of a style; the general attributes were applied before.
void ApplyKey(wdg_style_t& style, const char* name, const char* value) {
  static const struct {
    const char* key;
    int32_t colour;
  } colours[] = {{"BTC", WDG_COLOUR_BORDER_TOP}, {"BBC", WDG_COLOUR_BORDER_BOTTOM}, {"BLC", WDG_COLOUR_BORDER_LEFT},
                 {"BRC", WDG_COLOUR_BORDER_RIGHT}, {"FC", WDG_COLOUR_FOREGROUND},    {"BC", WDG_COLOUR_BACKGROUND},
                 {"TC", WDG_COLOUR_TEXT},          {"OC", WDG_COLOUR_HOVER}};
  for (const auto& c : colours)
    if (Is(name, c.key)) {
      wdgParseColour(value, style.colours[c.colour]);
      return;
    }
  if (Is(name, "BAC")) {
    for (int32_t edge = WDG_COLOUR_BORDER_TOP; edge <= WDG_COLOUR_BORDER_RIGHT; ++edge)
      wdgParseColour(value, style.colours[edge]);
  } else if (Is(name, "FONT-SIZE")) {
    style.fontSize = Int(value);
  } else if (Is(name, "FONT-BOLD")) {
    style.bold = Int(value);
  } else if (Is(name, "FONT-ITALIC")) {
    style.italic = Int(value);
  } else if (Is(name, "FONT-ENCODING")) {
    style.encoding = wdgParseEncoding(value);
  } else if (Is(name, "FONT-PATH")) {
    char* copy = SYS_StrDup(value);
    SYS_MemFree(&style.fontPath);
    style.fontPath = copy;
  } else if (Is(name, "TEXT-VALIGN")) {
    style.valign = wdgParseAlign(value);
  } else if (Is(name, "TEXT-HALIGN")) {
    style.halign = wdgParseAlign(value);
  } else if (Is(name, "BACKGROUND")) {
    style.background = wdgParseBool(value);
  } else if (Is(name, "BORDER")) {
    style.border = wdgParseBool(value);
  } else if (Is(name, "ONMOUSE")) {
    style.hover = wdgParseBool(value);
  }
}

int32_t StyleInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  wdgSetDefaults(widget);
  if (wdgApplyAttributes(widget, count, names, values, false) != 0) return -1;
  for (int32_t i = 0; i < count; ++i) ApplyKey(widget->style, names[i], values[i]);
  const char* path = widget->style.fontPath;
  if (path && wdgCreateFont(widget, path, path, widget->style.halign, widget->style.valign) != 0) return -1;
  WDG_LOG_NEW(widget);
  return 0;
}

}  // namespace

// A style block draws nothing; its flags are on so that copies of it draw everything.
// clang-format off
const wdg_type_t wdg_style_type = {.name = "STYLE", .number = WDG_STYLE, .tag = "[widget][style]",
                                   .defaults = {.drawBackground = 1, .drawBorder = 1, .drawHover = 1},
                                   .init = StyleInit};
// clang-format on
