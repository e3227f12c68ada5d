// The texture files of a project's scenes and layer animations.
#include "engine/effects/resources.h"

#include <algorithm>

#include "framework/base/file.h"
#include "runtime/ife/ife.h"

namespace {

constexpr std::string_view kFrameBufferTexture = "$framebuffer$.jpg";

std::string texturePath(std::string_view name) { return std::string(kVqxTextureFolder) + "/" + std::string(name); }

// Adds the file unless the list holds it already.
void addOnce(std::vector<std::string>* files, std::string file) {
  if (std::find(files->begin(), files->end(), file) == files->end()) files->push_back(std::move(file));
}

}  // namespace

std::vector<std::string> VqxSceneTextures(const _3DK_SCENE& scene) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < scene.materialcount; ++i) {
    const _3DK_MATERIAL& m = scene.materials[i];
    if (m.textured && m.texturename.view() != kFrameBufferTexture) addOnce(&files, texturePath(m.texturename.view()));
    if (m.envmap) addOnce(&files, texturePath(m.envmaptexture.view()));
  }
  for (int32_t i = 0; i < scene.objectcount; ++i) {
    const _3DK_PARTICLEDATA& p = scene.objects[i].particles;
    if (p.particleenabled && p.particletexture.length) addOnce(&files, texturePath(p.particletexture.view()));
  }
  return files;
}

std::vector<std::string> VqxLayerTextures(const ife_interface& ife) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < ife.layerCount; ++i)
    if (!IfeLayerWithoutFile(ife.layers[i].name.view())) files.push_back(texturePath(ife.layers[i].name.view()));
  return files;
}

std::string VqxFirstMissing(const std::vector<std::string>& files) {
  for (const std::string& file : files)
    if (SYS_FileExist(file.c_str()) != 0) return file;
  return {};
}
