// The runtime's texture cache over the image loader and the runtime's GL and GLU units.
#include "runtime/texcache.h"

#include <string>

#include "framework/base/mem.h"
#include "runtime/gl.h"
#include "runtime/glu.h"

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

// Shares GL textures between requests for the same file name and load mode through one fixed
// table. A request that matches a live entry only raises its count; otherwise the file is loaded,
// converted to a layout GL takes, shrunk to the card's limit and uploaded, and the bitmap is
// freed. Callers hold just the GL texture name, so release and the bits query search by glRef,
// while eviction blanks the file name and leaves the texture alone. Loading, uploading and
// releasing need a current GL context.
txNode texCache[kTexCacheEntries];

namespace {

// The unit's initialisation resets the table.
const bool tableReset = [] {
  // Static storage starts zeroed, which would make each entry look taken (free is false). This
  // runs after texCache is set up because it is defined later in the same file.
  TexCacheReset();
  return true;
}();

GLenum PixelFormat(int32_t subtype) {
  return subtype == 0 ? GL_RGB : subtype == 3 ? GL_LUMINANCE : GL_RGBA;
}

int32_t FormatBytes(GLenum format) { return format == GL_RGB ? 3 : format == GL_LUMINANCE ? 1 : 4; }

// Halves per level but stops at 1, as GL's mipmap chain does: for a 256x64 image, level 7 is 2x1,
// since 64 >> 7 is 0.
int32_t LevelSize(int32_t size, int32_t level) {
  int32_t s = size >> level;
  return s < 1 ? 1 : s;
}

// True when level i holds w x h pixels of the format, so GL reads nothing past the buffer.
bool LevelHolds(const txBitmap* b, int32_t i, int32_t w, int32_t h, GLenum format) {
  // The product is taken in 64 bits so large sizes cannot overflow. A 256x256 GL_RGB level needs
  // 196608 bytes; an 8-bit image fails earlier, as 3 > 1.
  return b->image[i] && FormatBytes(format) <= b->bits / 8 && (int64_t)w * h * FormatBytes(format) <= b->imagesize[i];
}

// A compressed image too large for the card loses leading levels instead of being scaled.
void DropLevelsToFit(pxBitmap b) {
  // With a limit of 1024, 4096x2048 in 4 levels becomes 2048x1024 in 3, then 1024x512 in 2. The
  // last level is kept even if it is still too large.
  while (b->levels > 1 && (b->width > glMaxTextureSize || b->height > glMaxTextureSize)) {
    SYS_MemFree(&b->image[0]);
    for (int32_t i = 1; i < TX_MAX_LEVELS; i++) {
      b->image[i - 1] = b->image[i];
      b->imagesize[i - 1] = b->imagesize[i];
    }
    // After the shift the last two slots hold the same pointer; clearing this one leaves each
    // buffer with a single owner.
    b->image[TX_MAX_LEVELS - 1] = nullptr;
    b->imagesize[TX_MAX_LEVELS - 1] = 0;
    b->levels--;
    b->width = LevelSize(b->width, 1);
    b->height = LevelSize(b->height, 1);
  }
}

void ShrinkToCard(pxBitmap b, const ShortString& name) {
  // A limit of 0 or less counts as unknown and leaves the bitmap as it is. Otherwise each side is
  // clamped on its own, so 4096x512 under a limit of 2048 becomes 2048x512.
  if (glMaxTextureSize <= 0 || (b->width <= glMaxTextureSize && b->height <= glMaxTextureSize)) return;
  int32_t w = b->width < glMaxTextureSize ? b->width : glMaxTextureSize;
  int32_t h = b->height < glMaxTextureSize ? b->height : glMaxTextureSize;
  LogLine((" - scaling down " + std::string(name.view())).c_str());
  LogLine(("   - " + std::to_string(b->width) + "x" + std::to_string(b->height) + " -> " + std::to_string(w) + "x" +
           std::to_string(h))
              .c_str());
  if (b->type == TX_TYPE_COMPRESSED) DropLevelsToFit(b);
  else txScale(b, w, h);
}

void SetFilters(int32_t mode) {
  static const GLint mag[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
  static const GLint min[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag[mode]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min[mode]);
}

// Palette images, 16-bit samples and grey with alpha become layouts GL takes. False, with
// the bitmap freed and the reason logged, for a layout the loader cannot convert.
bool NormaliseLayout(pxBitmap& bitmap, const ShortString& name) {
  if (bitmap->type == TX_TYPE_COMPRESSED || txNormalise(bitmap, txOptions(TX_OPT_GET_COLOUR_ORDER, 0)) == 0)
    return true;
  LogLine(("[texcache] unsupported layout, subtype " + std::to_string(bitmap->subtype) + ", " +
           std::to_string(bitmap->bits) + " bits: " + std::string(name.view()))
              .c_str());
  // The parameter is a reference, so this frees the caller's bitmap; the caller must not use it
  // after a false answer.
  txFree(&bitmap);
  return false;
}

// Bitmap rows are tightly packed whatever their width; the previous unpack alignment
// comes back when the upload is done.
class TightRows {
 public:
  // With an alignment of 4, GL would step 12 bytes per row for a 3-pixel RGB row that holds only
  // 9, skewing the image and reading past its end.
  TightRows() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  ~TightRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved_); }
  TightRows(const TightRows&) = delete;
  TightRows& operator=(const TightRows&) = delete;

 private:
  GLint saved_ = 4;
};

int32_t FirstFreeEntry() {
  for (int32_t i = 0; i < kTexCacheEntries; i++)
    if (texCache[i].free) return i;
  return -1;
}

}  // namespace

// Makes no GL calls, so it can run before a context exists.
void TexCacheReset() {
  for (txNode& entry : texCache) {
    entry.name = ShortString();
    entry.glRef = 0;
    entry.uploaded = false;
    entry.free = true;
    entry.mode = 3;
    entry.reqs = 0;
    entry.bits = 0;
  }
}

uint32_t TexCacheLoad(const ShortString& name, int32_t mode) {
  std::string why;
  const uint32_t id = TexCacheTryLoad(name, mode, &why);
  if (id == 0) FatalError(("Error occoured ! " + why + ". ( " + std::string(name.view()) + " )").c_str());
  return id;
}

uint32_t TexCacheTryLoad(const ShortString& name, int32_t mode, std::string* why) {
  txOptions(TX_GL_DXT1, glHasDXT1);
  txOptions(TX_GL_DXT3, glHasDXT3);
  txOptions(TX_GL_DXT5, glHasDXT5);
  uint32_t result = 0;
  for (txNode& entry : texCache)
    if (entry.name.view() == name.view() && entry.mode == mode && entry.uploaded && !entry.free) {
      entry.reqs++;
      result = (uint32_t)entry.glRef;
    }
  // glGenTextures never hands out 0, so 0 can stand for "not found" here and for failure in the
  // return value.
  if (result != 0) return result;

  // The slot is sought before the file is read, so a full table costs no load.
  int32_t index = FirstFreeEntry();
  if (index < 0) {
    *why = "Texture cache full";
    return 0;
  }
  pxBitmap bitmap = txLoad(PasStr(name));
  if (!bitmap) {
    *why = "Texture Loader Error";
    return 0;
  }
  if (!NormaliseLayout(bitmap, name)) {
    *why = "Texture Loader Error";
    return 0;
  }
  // The slot is claimed only once loading and conversion have succeeded, which keeps the table
  // unchanged on failure.
  txNode& entry = texCache[index];
  entry.name = name;
  entry.free = false;
  entry.mode = mode;
  entry.reqs = 1;
  ShrinkToCard(bitmap, name);
  GLuint id = 0;
  glGenTextures(1, &id);
  entry.glRef = (int32_t)id;
  glBindTexture(GL_TEXTURE_2D, id);
  entry.bits = bitmap->bits;
  // The mode indexes the four-entry filter tables, so other values must not reach SetFilters.
  if (mode >= 0 && mode <= 3) {
    SetFilters(mode);
    TexCacheUpload(bitmap, mode == 0 || mode == 1);
  }
  entry.uploaded = true;
  txFree(&bitmap);
  return id;
}

void TexCacheUpload(pxBitmap b, bool level0Only) {
  if (!b) return;
  if (b->type == TX_TYPE_COMPRESSED) {
    // Automatic mipmap generation is turned off so that it cannot replace the levels uploaded from
    // the file.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    for (int32_t i = 0; i < b->levels && i < TX_MAX_LEVELS; i++)
      if (glCompressedTexImage2DARB && b->image[i])
        glCompressedTexImage2DARB(GL_TEXTURE_2D, i, (GLenum)b->subtype, LevelSize(b->width, i),
                                  LevelSize(b->height, i), 0, b->imagesize[i], b->image[i]);
    // A file may stop before 1x1; with 5 levels the maximum becomes 4, and GL does not treat the
    // missing smaller ones as making the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, b->levels - 1);
    return;
  }
  GLenum format = PixelFormat(b->subtype);
  GLint components = b->bits / 8;
  const TightRows tight;
  if (!LevelHolds(b, 0, b->width, b->height, format)) {
    // Palette indices (and other layouts the format would over-read) are not uploaded.
    LogLine(("[texcache] unsupported layout, subtype " + std::to_string(b->subtype)).c_str());
    return;
  }
  if (b->levels > 1) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    for (int32_t i = 0; i < b->levels && i < TX_MAX_LEVELS; i++) {
      int32_t w = LevelSize(b->width, i), h = LevelSize(b->height, i);
      if (LevelHolds(b, i, w, h, format))
        glTexImage2D(GL_TEXTURE_2D, i, components, w, h, 0, format, GL_UNSIGNED_BYTE, b->image[i]);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, b->levels - 1);
  } else if (level0Only || !gluBuild2DMipmaps) {
    glTexImage2D(GL_TEXTURE_2D, 0, components, b->width, b->height, 0, format, GL_UNSIGNED_BYTE, b->image[0]);
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, components, b->width, b->height, format, GL_UNSIGNED_BYTE, b->image[0]);
  }
}

void TexCacheRelease(uint32_t glRef) {
  for (txNode& entry : texCache)
    if (entry.glRef == (int32_t)glRef && !entry.free && entry.uploaded) {
      entry.reqs--;
      if (entry.reqs <= 0) {
        GLuint id = glRef;
        glDeleteTextures(1, &id);
        // The file name stays behind, but lookups skip free entries, so the slot cannot match
        // until it is loaded again.
        entry.free = true;
        entry.uploaded = false;
      }
    }
}

int32_t TexCacheBits(uint32_t glRef) {
  int32_t bits = 0;
  for (const txNode& entry : texCache)
    if (entry.glRef == (int32_t)glRef && entry.uploaded && !entry.free) bits = entry.bits;
  return bits;
}

// Visits the whole table because one file may be live under several modes. glRef and the count
// stay, so existing users can still release their texture.
void TexCacheEvict(std::string_view name) {
  for (txNode& entry : texCache)
    if (!entry.free && entry.name.view() == name) entry.name = ShortString("");
}

void TexCacheEvictAll() {
  for (txNode& entry : texCache)
    if (!entry.free) entry.name = ShortString("");
}
