// Loading layer animations with their textures, and drawing them.
#include "runtime/ife/ife.h"

#include <string>
#include <vector>

#include "framework/base/file.h"
#include "framework/window/WM.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "runtime/window.h"

uint32_t ifeFrameBuffers[8] = {};
ife_interface ifeLoadingAnimation{0, 0, nullptr};

namespace {

int32_t loadingCounter = 0;

bool StartsWithBuf(std::string_view name) { return name.substr(0, 3) == "BUF"; }

// "BUF0.JPG" to "BUF7.JPG": the slot number, else -1.
int FrameBufferSlot(std::string_view name) {
  if (name.size() != 8 || !StartsWithBuf(name) || name.substr(4) != ".JPG") return -1;
  char digit = name[3];
  return digit >= '0' && digit <= '7' ? digit - '0' : -1;
}

// Frame-buffer images are stored bottom row first.
bool FlippedLayer(std::string_view name) { return name == "RT" || name == "BUF0.JPG" || name == "BUF2.JPG"; }

// The framework's words for a file that is not there.
std::string NotFound(std::string_view file) { return "File not found: " + std::string(file) + "."; }

// The texture of the layer's name; false with the message when its image file cannot be
// loaded (the file of the animation named unless the image file is simply not there).
bool ResolveTexture(ife_layer* layer, const ShortString& prefix, const IfeTextures& textures,
                    const std::string& animation, std::string* error) {
  std::string_view name = layer->name.view();
  if (!IfeLayerWithoutFile(name)) {
    ShortString file = prefix.length == 0 ? layer->name : prefix + "/" + std::string(name);
    std::string why;
    layer->texture = textures.load(file, 3, &why);
    if (layer->texture == 0) {
      *error = SYS_FileExist(std::string(file.view()).c_str()) != 0
                   ? NotFound(file.view())
                   : "Layer animation " + animation + ": the texture " + std::string(file.view()) +
                         " cannot be loaded: " + why + ".";
      return false;
    }
  }
  if (int slot = FrameBufferSlot(name); slot >= 0) layer->texture = ifeFrameBuffers[slot];
  if (name == "RT") layer->texture = textures.sceneFrameBuffer0;
  if (name == "GLOW") layer->texture = textures.sceneGlow;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Gives back the image-file texture of the layer.
void ReleaseTexture(const ife_layer& layer, const IfeTextures& textures) {
  if (!IfeLayerWithoutFile(layer.name.view()) && layer.texture) textures.release(layer.texture);
}

// The show's texture loader: a texture that cannot be loaded ends the program as it always has.
uint32_t LoadOrEnd(const ShortString& name, int32_t mode, std::string*) { return TexCacheLoad(name, mode); }

void ApplyBlend(uint8_t mode) {
  static const GLenum kFactors[6][2] = {
      {0, 0},
      {GL_ONE, GL_ONE},
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
      {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
      {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
  };
  if (mode == kIfeBlendOff) {
    glDisable(GL_BLEND);
  } else if (mode < 6) {
    glEnable(GL_BLEND);
    glBlendFunc(kFactors[mode][0], kFactors[mode][1]);
  }
}

// A fully transparent layer blends to the pixels already there, exactly.
bool leavesPixelsUnchanged(uint8_t blend, const IfeValues& v) {
  if (blend == kIfeBlendAlpha) return v.alpha <= 0;
  if (blend == kIfeBlendAdd) return v.red <= 0 && v.green <= 0 && v.blue <= 0 && v.alpha <= 0;
  return false;
}

// Sets the layer's state and draws its quad; a layer that cannot change a pixel leaves
// the same state behind but sends no quad.
void DrawLayer(const ife_layer& layer, float time) {
  IfeValues v;
  if (!IfeEvaluate(layer, time, &v)) return;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, 1280, 0, 720);
  ApplyBlend(layer.blend);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, layer.texture);
  glColor4f(v.red / 255, v.green / 255, v.blue / 255, v.alpha / 255);
  glTranslatef(v.x, v.y, 0);
  glRotatef(v.angle, 0, 0, 1);
  std::string_view name = layer.name.view();
  if (name == "white.tga")
    glDisable(GL_TEXTURE_2D);
  else
    glEnable(GL_TEXTURE_2D);
  if (leavesPixelsUnchanged(layer.blend, v)) return;
  float hw = v.width / 2, hh = v.height / 2;
  bool flipped = FlippedLayer(name);
  glBegin(GL_QUADS);
  glTexCoord2f(1, flipped ? 1 : 0);
  glVertex2f(hw, hh);
  glTexCoord2f(1, flipped ? 0 : 1);
  glVertex2f(hw, -hh);
  glTexCoord2f(0, flipped ? 0 : 1);
  glVertex2f(-hw, -hh);
  glTexCoord2f(0, flipped ? 1 : 0);
  glVertex2f(-hw, hh);
  glEnd();
}

}  // namespace

bool IfeLayerWithoutFile(std::string_view name) {
  return name == "white.tga" || name == "RT" || name == "GLOW" || StartsWithBuf(name);
}

void IfeLoad(ife_interface* dest, const ShortString& name, const ShortString& prefix) {
  std::string error;
  if (IfeLoadChecked(dest, name, prefix, IfeTextures{.load = LoadOrEnd}, &error) != 0) FatalError(error.c_str());
}

int32_t IfeLoadChecked(ife_interface* dest, const ShortString& name, const ShortString& prefix,
                       const IfeTextures& textures, std::string* error) {
  *dest = ife_interface{0, 0, nullptr};
  std::string file(name.view());
  LogLine(("[ife] load: " + file).c_str());
  SYS_File_t* handle = SYS_FileOpen(file.c_str(), SYS_FILE_TEXT);
  if (!handle) {
    *error = SYS_FileExist(file.c_str()) != 0 ? NotFound(file) : "Unable to open " + file;
    return -1;
  }
  std::vector<ife_layer> textured;  // layers whose texture is loaded, to give back on failure
  const IfeLayerHook loadTexture = [&](ife_layer* layer, std::string* why) {
    if (!ResolveTexture(layer, prefix, textures, file, why)) return false;
    textured.push_back(*layer);
    return true;
  };
  int32_t result = IfeParse(handle, file.c_str(), dest, error, loadTexture);
  SYS_FileClose(handle);
  if (result == 0) return 0;
  for (const ife_layer& layer : textured) ReleaseTexture(layer, textures);
  return -1;
}

void IfeRelease(ife_interface* ife, const IfeTextures& textures) {
  for (int32_t i = 0; ife->layers && i < ife->layerCount; ++i) ReleaseTexture(ife->layers[i], textures);
  IfeFree(ife);
}

void IfeDraw(const ife_interface* ife, float time) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  if (ife && ife->layers)
    for (int32_t i = 0; i < ife->layerCount; ++i) DrawLayer(ife->layers[i], time);
  glMatrixMode(GL_MODELVIEW);
}

void IfeLoadingStep() {
  ++loadingCounter;
  IfeDraw(&ifeLoadingAnimation, static_cast<float>(loadingCounter) * 14.0845f);
  wmSwapBuffers(demoWindow);
}
