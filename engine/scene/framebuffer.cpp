// Frame-buffer slots, the glow texture and the light flares.
#include "engine/scene/framebuffer.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/placement.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render-internal.h"
#include "engine/scene/render.h"
#include "framework/base/error.h"

namespace {

constexpr int32_t kBlock = 3;          // edge of the flare read-back block
constexpr int32_t kMaxGlowSize = 1024;
constexpr int32_t kCorners = 4;

// A texture name is handed out before its image exists: until the first copy defines
// the image, drawing with it draws as with no texture.
struct Slot {
  uint32_t texture = 0;
  bool defined = false;  // has an image
  bool depth = false;    // holds a depth copy
};
Slot slots[_3DK_FRAMEBUFFER_SLOTS];
uint32_t glowTexture = 0;
int32_t glowSize = 0;  // edge of the glow texture as made; 0 before it is made

void setLinear(bool clamp) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (!clamp) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The texture's name, generated on first use with linear filtering (and, when asked,
// clamping) but no image yet.
uint32_t nameOf(uint32_t* texture, bool clamp) {
  if (*texture) return *texture;
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  setLinear(clamp);
  return *texture;
}

// Level 0 of the bound texture as size x size RGBA from the zeroed bytes.
void defineColour(int32_t width, int32_t height, const void* bytes) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
}

// A zeroed block of width x height RGBA pixels from the engine's allocator.
void* temporaryPixels(int32_t width, int32_t height, const char* purpose) {
  return SceneMemGet(int64_t(width) * height * 4, purpose);
}

// The part of the width x height area at (0, 0) that exists in the frame buffer.
void existingArea(int32_t width, int32_t height, int32_t* w, int32_t* h) {
  int32_t frameWidth, frameHeight;
  CurrentFrameSize(&frameWidth, &frameHeight);
  *w = std::min(width, frameWidth);
  *h = std::min(height, frameHeight);
}

bool slotInRange(int32_t slot) { return slot >= 0 && slot < _3DK_FRAMEBUFFER_SLOTS; }

// Binds the slot's texture with a zeroed colour image of the full slot size; false when
// the temporary buffer cannot be had.
bool defineColourSlot(Slot* slot) {
  void* pixels =
      temporaryPixels(_3DK_FRAMEBUFFER_WIDTH, _3DK_FRAMEBUFFER_HEIGHT, " temporary texture data for framebuffer");
  if (!pixels) return false;
  glBindTexture(GL_TEXTURE_2D, nameOf(&slot->texture, true));
  setLinear(true);
  defineColour(_3DK_FRAMEBUFFER_WIDTH, _3DK_FRAMEBUFFER_HEIGHT, pixels);
  SceneMemFree(&pixels);
  slot->defined = true;
  slot->depth = false;
  return true;
}

// The glow edge the settings ask for, within what a texture may have.
int32_t wantedGlowSize() { return std::clamp(sceneGLSettings.glowsize, 1, kMaxGlowSize); }

_3DK_VECTOR flarePosition(const _3DK_SCENE* scene, int32_t object, float time) {
  return scene->objects[object].pivot + ObjectOffsetAt(scene, object, time);
}

// Per-channel maximum of the 3 x 3 block around the flare's raster position, clamped to
// the frame buffer; black when the position is clipped or the block lies outside.
_3DK_RGB measureFlare(const _3DK_VECTOR& at) {
  glRasterPos3f(at.x, at.y, at.z);
  GLint valid = GL_FALSE;
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  _3DK_RGB colour = {0, 0, 0};
  if (!valid) return colour;
  GLfloat window[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, window);
  int32_t frameWidth, frameHeight;
  CurrentFrameSize(&frameWidth, &frameHeight);
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::lround(window[0])) - 1);
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::lround(window[1])) - 1);
  const int32_t x1 = std::min(frameWidth, static_cast<int32_t>(std::lround(window[0])) + 2);
  const int32_t y1 = std::min(frameHeight, static_cast<int32_t>(std::lround(window[1])) + 2);
  if (x1 <= x0 || y1 <= y0) return colour;
  GLfloat pixels[kBlock * kBlock * 3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGB, GL_FLOAT, pixels);
  for (int32_t i = 0; i < (x1 - x0) * (y1 - y0); ++i) {
    colour.r = std::max(colour.r, pixels[3 * i]);
    colour.g = std::max(colour.g, pixels[3 * i + 1]);
    colour.b = std::max(colour.b, pixels[3 * i + 2]);
  }
  return colour;
}

void drawFlarePoints(_3DK_SCENE* scene, float time) {
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    if (!IsFlareObject(scene, i)) continue;
    scene->objects[i].visible = 0;
    const _3DK_VECTOR at = flarePosition(scene, i, time);
    const _3DK_RGB& colour = ObjectMaterial(scene, i)->ambient;
    glEnable(GL_POINT_SMOOTH);
    glPointSize(static_cast<float>(sceneSettings.flarepointsize));
    glColor3f(colour.r, colour.g, colour.b);
    glBegin(GL_POINTS);
    glVertex3f(at.x, at.y, at.z);
    glEnd();
  }
}

}  // namespace

int32_t CreateFrameBufferTextures() {
  errClear();
  for (Slot& slot : slots) {
    if (!defineColourSlot(&slot)) return errFail(SYS_ERR_NO_MEMORY);
  }
  return 0;
}

uint32_t FrameBufferTexture(int32_t slot) { return slotInRange(slot) ? nameOf(&slots[slot].texture, true) : 0; }

void CopyFrameToSlot(int32_t slot) {
  if (!slotInRange(slot)) return;
  Slot& s = slots[slot];
  if (!s.defined || s.depth) {
    if (!defineColourSlot(&s)) return;
  }
  glBindTexture(GL_TEXTURE_2D, s.texture);
  int32_t w, h;
  existingArea(_3DK_FRAMEBUFFER_WIDTH, _3DK_FRAMEBUFFER_HEIGHT, &w, &h);
  if (w > 0 && h > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

void CopyDepthToSlot(int32_t slot) {
  if (!slotInRange(slot)) return;
  glBindTexture(GL_TEXTURE_2D, nameOf(&slots[slot].texture, true));
  if (!slots[slot].depth) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, _3DK_DEPTH_COPY_SIZE, _3DK_DEPTH_COPY_SIZE, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    slots[slot].depth = true;
    slots[slot].defined = true;
  }
  int32_t w, h;
  existingArea(_3DK_DEPTH_COPY_SIZE, _3DK_DEPTH_COPY_SIZE, &w, &h);
  if (w > 0 && h > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

int32_t CreateGlowTexture() {
  errClear();
  const int32_t size = wantedGlowSize();
  void* pixels = temporaryPixels(size, size, " temporary texture data for glow");
  if (!pixels) return errFail(SYS_ERR_NO_MEMORY);
  glBindTexture(GL_TEXTURE_2D, nameOf(&glowTexture, false));
  setLinear(false);
  defineColour(size, size, pixels);
  glowSize = size;
  SceneMemFree(&pixels);
  return 0;
}

uint32_t GlowTexture() { return nameOf(&glowTexture, false); }

// The glowsize x glowsize corner as glowsize is now: a glow texture of another size (or
// none yet) is made again at that size first.
void CopyFrameToGlow() {
  if (glowSize != wantedGlowSize() && CreateGlowTexture() != 0) return;
  glBindTexture(GL_TEXTURE_2D, glowTexture);
  int32_t w, h;
  existingArea(glowSize, glowSize, &w, &h);
  if (w > 0 && h > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

namespace {

// Level 0 of the texture as RGBA or depth bytes of width x height.
std::vector<uint8_t> readImage(uint32_t texture, int32_t width, int32_t height, bool depth) {
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, depth ? GL_DEPTH_COMPONENT : GL_RGBA, depth ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE,
                bytes.data());
  return bytes;
}

// Gives the texture the image back, or no image (as a name never copied into has).
void writeImage(uint32_t texture, int32_t width, int32_t height, bool depth, const std::vector<uint8_t>& bytes) {
  if (!texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = depth ? GL_DEPTH_COMPONENT : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, format, bytes.empty() ? 0 : width, bytes.empty() ? 0 : height, 0, format,
               depth ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE, bytes.empty() ? nullptr : bytes.data());
}

int32_t slotEdge(bool depth, bool height) {
  return depth ? _3DK_DEPTH_COPY_SIZE : height ? _3DK_FRAMEBUFFER_HEIGHT : _3DK_FRAMEBUFFER_WIDTH;
}

}  // namespace

FrameBufferImages SaveFrameBufferImages() {
  FrameBufferImages images;
  for (int32_t i = 0; i < _3DK_FRAMEBUFFER_SLOTS; ++i) {
    const Slot& slot = slots[i];
    FrameBufferImages::Image& image = images.slots[i];
    image.defined = slot.defined;
    image.depth = slot.depth;
    if (slot.defined)
      image.bytes = readImage(slot.texture, slotEdge(slot.depth, false), slotEdge(slot.depth, true), slot.depth);
  }
  images.glow.size = glowSize;
  if (glowSize > 0) images.glow.bytes = readImage(glowTexture, glowSize, glowSize, false);
  return images;
}

void RestoreFrameBufferImages(const FrameBufferImages& images) {
  for (int32_t i = 0; i < _3DK_FRAMEBUFFER_SLOTS; ++i) {
    Slot& slot = slots[i];
    const FrameBufferImages::Image& image = images.slots[i];
    if (slot.defined || image.defined)
      writeImage(slot.texture, slotEdge(image.depth, false), slotEdge(image.depth, true), image.depth, image.bytes);
    slot.defined = image.defined;
    slot.depth = image.depth;
  }
  if (glowSize != 0 || images.glow.size != 0)
    writeImage(glowTexture, images.glow.size, images.glow.size, false, images.glow.bytes);
  glowSize = images.glow.size;
}

void ReleaseFrameBufferTextures() {
  for (Slot& slot : slots) {
    if (slot.texture) glDeleteTextures(1, &slot.texture);
    slot = Slot{};
  }
  if (glowTexture) glDeleteTextures(1, &glowTexture);
  glowTexture = 0;
  glowSize = 0;
}

void TestFlares(_3DK_SCENE* scene, float time) {
  if (!SceneCameraReady(scene, kCameraLogRender)) return;
  LoadSceneProjection(scene, time, 1);
  glMatrixMode(GL_PROJECTION);
  glScalef(sceneSettings.worldscale.x, sceneSettings.worldscale.y, sceneSettings.worldscale.z);
  LoadCameraModelview();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_TEXTURE_2D);
  // Lighting left on by the last render would colour the points from the material and
  // the lights instead of the ambient colour they are measured by.
  glDisable(GL_LIGHTING);
  drawFlarePoints(scene, time);
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    const _3DK_MATERIAL* m = ObjectMaterial(scene, i);
    if (scene->objects[i].visible && m && m->flaresize == 0) DrawObjectSilhouette(scene, i, time);
  }
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    if (IsFlareObject(scene, i)) scene->objects[i].flarecolor = measureFlare(flarePosition(scene, i, time));
  }
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_TRUE);
}

void DrawFlares(_3DK_SCENE* scene, float time) {
  glEnable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  _3DK_VECTOR right, up;
  if (BillboardAxes(&right, &up)) {
    for (int32_t i = 0; i < scene->objectcount; ++i) {
      if (!IsFlareObject(scene, i)) continue;
      const _3DK_MATERIAL* m = ObjectMaterial(scene, i);
      _3DK_VECTOR corners[kCorners];
      SpriteCorners(flarePosition(scene, i, time), m->flaresize, right, up, corners);
      glBindTexture(GL_TEXTURE_2D, m->texture);
      glDisable(GL_CULL_FACE);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_LIGHTING);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      const _3DK_RGB& c = scene->objects[i].flarecolor;
      glColor3f(c.r, c.g, c.b);
      DrawSpriteStrip(corners);
    }
  }
  glDepthMask(GL_TRUE);
}
