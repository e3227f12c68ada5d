// The texture files of a project's scenes and layer animations.
#include "engine/effects/resources.h"

#include <algorithm>

#include "framework/base/file.h"
#include "runtime/ife/ife.h"

namespace {

// Compared exactly, case included, and only with a material's colour texture; a match adds no
// colour file to the list.
constexpr std::string_view kFrameBufferTexture = "$framebuffer$.jpg";

std::string texturePath(std::string_view name) { return std::string(kVqxTextureFolder) + "/" + std::string(name); }

// Adds the file unless the list holds it already.
void addOnce(std::vector<std::string>* files, std::string file) {
  // The linear search keeps the order of first use, which decides the file VqxFirstMissing names.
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
    // A disabled emitter adds nothing, and an empty name is passed over because it would turn into
    // the bare folder "textures/".
    if (p.particleenabled && p.particletexture.length) addOnce(&files, texturePath(p.particletexture.view()));
  }
  return files;
}

std::vector<std::string> VqxLayerTextures(const ife_interface& ife) {
  std::vector<std::string> files;
  // Files follow layer order, and one used by two layers is listed twice, since addOnce is not
  // used here.
  for (int32_t i = 0; i < ife.layerCount; ++i)
    if (!IfeLayerWithoutFile(ife.layers[i].name.view())) files.push_back(texturePath(ife.layers[i].name.view()));
  return files;
}

std::string VqxFirstMissing(const std::vector<std::string>& files) {
  for (const std::string& file : files)
    if (SYS_FileExist(file.c_str()) != 0) return file;
  return {};
}

std::vector<std::string> VqxSceneConfigNames(const std::string& scenePath) {
  const size_t slash = scenePath.find_last_of('/');
  const size_t dot = scenePath.find_last_of('.');
  // A dot counts only behind the last slash and not directly after it. "data/ship.3ds" has its
  // slash at 4 and its dot at 9, so the stem is "data/ship"; "data/v1.2/ship" and "data/.ship"
  // have no extension and give one name.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  std::vector<std::string> names;
  if (extension) names.push_back(scenePath.substr(0, dot) + kVqxConfigSuffix);
  names.push_back(scenePath + kVqxConfigSuffix);
  return names;
}

// SYS_FileExist answers 0 for a file that exists. The names are tried in order of preference, so
// present[0] is the one to use; warning is written only when both exist and otherwise keeps what
// it held.
std::string VqxSceneConfig(const std::string& scenePath, std::string* warning) {
  std::vector<std::string> present;
  for (const std::string& name : VqxSceneConfigNames(scenePath))
    if (SYS_FileExist(name.c_str()) == 0) present.push_back(name);
  if (present.size() > 1)
    *warning = "both " + present[0] + " and " + present[1] + " exist; " + present[1] + " is ignored";
  return present.empty() ? "" : present[0];
}

std::string VqxPathHint(std::string_view path) {
  const size_t backslash = path.find_last_of('\\');
  // For "C:\work\data/ship.3ds" the name is "data/ship.3ds", whose slash triggers the hint, and
  // the suggestion is "ship.3ds".
  const std::string_view name = backslash == std::string_view::npos ? path : path.substr(backslash + 1);
  if (name.find_first_of("/:") == std::string_view::npos) return "";
  return " (a project names its files by the text after the last \\ of each path, here \"" + std::string(name) +
         "\"; write just the file name, such as \"" + std::string(name.substr(name.find_last_of("/:") + 1)) +
         "\", for data/" + std::string(name.substr(name.find_last_of("/:") + 1)) + ")";
}
