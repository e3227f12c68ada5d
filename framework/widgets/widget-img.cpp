// IMG: an image from a texture file, stretched over the widget's rectangle. A missing
// width or height is completed from the image once it is loaded.
#include "framework/base/log.h"
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"

namespace {

int32_t ImgInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  if (!widget->source) SYS_LOG(SYS_LOG_VERBOSE, "[widget][img]", " ! widget_img: texture is not defined.\n");
  WDG_LOG_NEW(widget);
  return 0;
}

void Load(wdg_widget_t* widget) {
  if (!widget->source || wdgTextureLoad(&widget->texture, widget->source, widget->filter) != 0) return;
  const txBitmap* bitmap = widget->texture.bitmap;
  if (widget->width <= 0) widget->width = bitmap->width;
  if (widget->height <= 0)
    widget->height = int32_t(float(widget->width) / bitmap->width * bitmap->height * widget->aspect);
}

void Draw(wdg_widget_t* widget) {
  if (wdgTextureBind(&widget->texture) != 0) return;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  wdgTexturedQuad(float(widget->x), float(widget->y), float(widget->width), float(widget->height), 1.0f, 0.0f,
                  1.0f);
}

void Show(wdg_widget_t* widget) {
  if (!widget->texture.bitmap) Load(widget);
}

}  // namespace

// The callback sees the mouse relative to the image's inner corner.
// clang-format off
const wdg_type_t wdg_img_type = {
    .name = "IMG", .number = WDG_IMG, .tag = "[widget][img]", .defaults = {.aspect = 1.0f}, .init = ImgInit,
    .mouse = WDG_MOUSE_LOCAL, .draw = Draw, .show = Show, .changed = Load};
// clang-format on
