// Textures of widgets: a bitmap and its GL texture in the context of the widget's
// window. Each dialog window has its own GL context, so every widget keeps its own
// texture rather than sharing one by file name; uploads happen when the widget is drawn.
#include "framework/widgets/widget-internal.h"
#include "framework/window/gl_stub.h"
#include "framework/window/glu_stub.h"

namespace {

// Splits texture work in two: loading only swaps the bitmap and marks it dirty, while the bind
// done during drawing uploads it and clears the mark. Bind and release act on whatever GL context
// is current, so callers must make the widget's window current first. The texture id is 0 until
// the first upload; later uploads reuse it until release.
GLenum PixelFormat(const txBitmap* bitmap) {
  bool rgb = bitmap->type == TX_SUB_RGBA32 || txOptions(TX_OPT_GET_COLOUR_ORDER, 0) == 1;
  switch (bitmap->subtype) {
    case TX_SUB_RGB24: return rgb ? GL_RGB : GL_BGR;
    case TX_SUB_GREY8: return GL_LUMINANCE;
    default: return rgb ? GL_RGBA : GL_BGRA;
  }
}

void SetFilter(int32_t filter) {
  // Magnification has no mipmap modes in OpenGL, so the mipmap filters use their plain kind here.
  // Both tables must keep the order of the names in wdgParseFilter.
  static const GLint magnify[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
  static const GLint minify[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  int32_t mode = filter >= 0 && filter <= 3 ? filter : WDG_FILTER_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify[mode]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify[mode]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Upload(wdg_texture_t* texture) {
  const txBitmap* bitmap = texture->bitmap;
  if (!texture->id) glGenTextures(1, &texture->id);
  glBindTexture(GL_TEXTURE_2D, texture->id);
  SetFilter(texture->filter);
  // Rows carry no padding; with GL's default alignment of 4, a 24-bit row 5 pixels wide would be
  // read as 16 bytes instead of 15.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLint components = bitmap->bits / 8;
  GLenum format = PixelFormat(bitmap);
  bool mipmaps = texture->filter >= WDG_FILTER_MIPMAP_NEAREST && gluBuild2DMipmaps;
  if (mipmaps)
    gluBuild2DMipmaps(GL_TEXTURE_2D, components, bitmap->width, bitmap->height, format, GL_UNSIGNED_BYTE,
                      bitmap->image[0]);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, components, bitmap->width, bitmap->height, 0, format, GL_UNSIGNED_BYTE,
                 bitmap->image[0]);
  texture->dirty = 0;
}

bool Uploadable(const txBitmap* bitmap) {
  return bitmap && bitmap->type != TX_TYPE_COMPRESSED && bitmap->image[0] && bitmap->width > 0 &&
         bitmap->height > 0 && (bitmap->bits == 8 || bitmap->bits == 24 || bitmap->bits == 32);
}

}  // namespace

int32_t wdgTextureLoad(wdg_texture_t* texture, const char* file, int32_t filter) {
  if (!file) return -1;
  // Loaded before the old bitmap is freed, so a failed load leaves the texture as it was.
  pxBitmap bitmap = txLoad(file);
  if (!bitmap) return -1;
  txFree(&texture->bitmap);
  texture->bitmap = bitmap;
  texture->filter = filter;
  texture->dirty = 1;
  return 0;
}

int32_t wdgTextureBind(wdg_texture_t* texture) {
  if (!glGenTextures || !glBindTexture) return -1;
  // A dirty bitmap that can't be uploaded leaves an earlier upload in use; without one the id is
  // still 0 and the bind fails.
  if (texture->dirty && Uploadable(texture->bitmap)) Upload(texture);
  if (!texture->id) return -1;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->id);
  return 0;
}

void wdgTextureRelease(wdg_texture_t* texture) {
  if (texture->id && glDeleteTextures) glDeleteTextures(1, &texture->id);
  texture->id = 0;
  if (texture->bitmap) txFree(&texture->bitmap);
  texture->dirty = 0;
}
