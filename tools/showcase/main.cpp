// velmora-showcase OUT_DIR: writes the engine showcase's project folder: the project as
// JSON (showcase.json), the scenes and their configuration files and the layer
// animations under data/, the pictures under textures/ and the post-effect programs
// under shaders/. The same build always writes the same bytes.
#include <string>

#include "engine/scene/scene.h"
#include "tools/assets/output.h"
#include "tools/showcase/layers.h"
#include "tools/showcase/pictures.h"
#include "tools/showcase/project.h"
#include "tools/showcase/scenes.h"
#include "tools/showcase/shaders.h"

namespace {

bool writeText(const std::string& path, const std::string& text, std::string* error) {
  return gen::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool writeScenes(const std::string& data, std::string* error) {
  using showcase::SceneSpec;
  const SceneSpec scenes[] = {showcase::CoreScene(), showcase::HallScene(), showcase::NightScene(),
                              showcase::MirrorScene(), showcase::ScreensScene()};
  for (size_t i = 0; i < std::size(scenes); ++i) {
    const std::string path = data + "/" + showcase::kSceneFiles[i];
    if (!showcase::WriteSceneFile(scenes[i], path, error) ||
        !writeText(path + ".cfg", showcase::SceneConfigText(scenes[i]), error))
      return false;
  }
  return true;
}

bool writeLayers(const std::string& data, std::string* error) {
  for (const showcase::LayerFile& layer : showcase::ShowcaseLayers())
    if (!writeText(data + "/" + layer.name, layer.text, error)) return false;
  return true;
}

bool writeShaders(const std::string& shaders, std::string* error) {
  for (const showcase::ShaderFile& shader : showcase::PostEffectShaders())
    if (!writeText(shaders + "/" + shader.name, shader.text, error)) return false;
  return true;
}

bool generate(const std::string& directory, std::string* error) {
  SceneEngineStart();  // the scene writer's element sizes
  const std::string data = directory + "/data", textures = directory + "/textures", shaders = directory + "/shaders";
  return gen::MakeFolder(data, error) && gen::MakeFolder(textures, error) && gen::MakeFolder(shaders, error) &&
         writeScenes(data, error) && writeLayers(data, error) && writeShaders(shaders, error) &&
         showcase::WritePictures(textures, VELMORA_FONT_DIR, error) &&
         writeText(directory + "/showcase.json", showcase::ProjectJson(), error);
}

}  // namespace

int main(int argc, char** argv) {
  const char* kUsage =
      "usage: velmora-showcase OUT_DIR\n"
      "Writes the engine showcase's project folder (showcase.json, data/, textures/, shaders/) into OUT_DIR.\n";
  return gen::RunFolderGenerator(argc, argv, "velmora-showcase", kUsage, generate);
}
