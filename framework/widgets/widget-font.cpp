// FONT: a font that other widgets take by id (FONTID). Also the font creation that
// STYLE shares and the lookup every text widget makes.
#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/widgets/widget-internal.h"

namespace {

// Font weights (0 to 1000) of the BOLD flag; fonts are created white, the text colour tints them.
constexpr int32_t kBoldWeight = 800, kRegularWeight = 100;

int32_t FontInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  const char* file = widget->style.fontPath;
  // The widget's name doubles as the face name to select; without one the file path is used. A
  // missing path and a failed creation end in the same error.
  if (!file || wdgCreateFont(widget, file, widget->name ? widget->name : file, FR_ALIGN_LEFT, FR_ALIGN_TOP) != 0) {
    SYS_LOG(SYS_LOG_VERBOSE, "[widget][font]", " ! not enough memory for font.\n");
    return errFail(WDG_ERR_NO_MEMORY);
  }
  WDG_LOG_NEW(widget);
  return 0;
}

}  // namespace

const wdg_type_t wdg_font_type = {.name = "FONT", .number = WDG_FONT, .tag = "[widget][font]", .init = FontInit};

int32_t wdgCreateFont(wdg_widget_t* widget, const char* fontFile, const char* faceName, int32_t horizontal,
                      int32_t vertical) {
  wdg_style_t& style = widget->style;
  if (FR_LoadFontFile(fontFile) != 0) return -1;
  FR_Font_t* font = FR_NewFont(style.encoding, kWdgWhite, horizontal, vertical);
  if (!font) return -1;
  // On failure only the new font is freed; the widget's style still holds its former one.
  if (ftSetFont(font, faceName, style.fontSize, style.bold ? kBoldWeight : kRegularWeight, style.italic) != 0) {
    FR_FreeFont(&font);
    return -1;
  }
  // The old font is released only if this widget created it, since a style can hold a font owned
  // by another widget. Waiting until the new font is ready keeps the old one usable when an
  // earlier step fails.
  if (widget->ownsFont && style.font) FR_FreeFont(&style.font);
  style.font = font;
  widget->ownsFont = 1;
  widget->font = font;
  return 0;
}

int32_t wdgResolveFont(wdg_widget_t* widget) {
  if (!widget->fontIdSet) {
    // This can be null when the style has no font, and still counts as success.
    widget->font = widget->style.font;
    return 0;
  }
  wdg_widget_t* owner = wdgFindIn(widget->set, widget->fontId);
  // The owner's type is not checked: any earlier widget with that id and a font in its style will
  // do.
  if (!owner || !owner->style.font) {
    if (widget->typeNumber == WDG_LABEL)
      SYS_LOG(SYS_LOG_VERBOSE, "[widget][label]", " ! font id not found.\n");
    else
      SYS_DbgLogLevel(SYS_LOG_VERBOSE, "%s[%s:%d:%s()]  ! requested font do not be there.\n", widget->type->tag,
                      SYS_SourceName(__FILE__), __LINE__, __func__);
    return errFail(WDG_ERR_INVALID);
  }
  // A borrowed pointer: ownsFont is not set, so the font remains the owner's to free and must
  // outlive its use here.
  widget->font = owner->style.font;
  return 0;
}
