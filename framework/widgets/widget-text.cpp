// Text bitmaps of LABEL, BUTTON, CHECKBOX, RADIOBUTTON and PROGRESS: the title is
// rendered in white into a 32-bit bitmap that becomes the widget's texture, and drawn as
// a quad tinted with the style's text colour.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/base/mem.h"
#include "framework/widgets/widget-internal.h"

namespace {

// Text bitmaps never need to be bigger than this, whatever size a description asks for.
const int32_t kMaxTextWidth = 4096, kMaxTextHeight = 1024;

void ClearToTransparentWhite(txBitmap* bitmap) {
  uint8_t* p = bitmap->image[0];
  for (int64_t i = 0, n = int64_t(bitmap->width) * bitmap->height; i < n; ++i, p += 4) {
    p[0] = p[1] = p[2] = 255;
    p[3] = 0;
  }
}

}  // namespace

int32_t wdgTextCreate(wdg_widget_t* widget, int32_t width, int32_t height, const char* prefix) {
  width = std::clamp(width, 1, kMaxTextWidth);
  height = std::clamp(height, 1, kMaxTextHeight);
  wdgTextureRelease(&widget->texture);
  widget->texture.bitmap = txCreateDummy(TX_SUB_RGBA32, width, height);
  if (!widget->texture.bitmap) return -1;
  widget->texture.filter = WDG_FILTER_LINEAR;
  char name[48];
  snprintf(name, sizeof name, "%s-%d", prefix, widget->serial);
  char* copy = SYS_StrDup(name);
  SYS_MemFree(&widget->name);
  widget->name = copy;
  wdgTextRender(widget, nullptr);
  return 0;
}

void wdgTextRender(wdg_widget_t* widget, const char* text) {
  txBitmap* bitmap = widget->texture.bitmap;
  if (!bitmap) return;
  ClearToTransparentWhite(bitmap);
  widget->textWidth = widget->textHeight = 0;
  widget->texture.dirty = 1;
  const char* line = text ? text : widget->title;
  FR_Font_t* font = widget->font;
  if (!font || !line || !*line) return;
  // The widget places the text itself, so it is drawn from the bitmap's corner, in white
  // (the text colour tints it when drawn). Texts of a description are UTF-8 byte strings,
  // also for a font declared "UNICODE".
  FR_Font_t saved = *font;
  font->horizontal = FR_ALIGN_LEFT;
  font->vertical = FR_ALIGN_TOP;
  font->colour = 0xFFFFFFFFu;
  if (font->encoding == FR_ENC_UCS2) font->encoding = FR_ENC_UTF8;
  int32_t width = 0, height = 0;
  if (FR_RenderText(font, bitmap, line, &width, &height) == 0) {
    widget->textWidth = std::clamp(width, 0, bitmap->width);
    widget->textHeight = std::clamp(height, 0, bitmap->height);
  }
  *font = saved;
}

void wdgTitleRender(wdg_widget_t* widget) { wdgTextRender(widget, nullptr); }

void wdgTextDraw(wdg_widget_t* widget, float x, float y) {
  txBitmap* bitmap = widget->texture.bitmap;
  if (!bitmap || widget->textWidth <= 0 || widget->textHeight <= 0) return;
  if (wdgTextureBind(&widget->texture) != 0) return;
  wdgGLColour(widget->style.colours[WDG_COLOUR_TEXT]);
  wdgTexturedQuad(x, y, float(widget->textWidth), float(widget->textHeight),
                  float(widget->textWidth) / bitmap->width, 0.0f, float(widget->textHeight) / bitmap->height);
}
