// velmora-assets OUT_DIR: writes every generated file of the show's pack into
// OUT_DIR: the five meshes, the textures, the raw images and the pictures of the
// layer animations. The same build always writes the same bytes.
#include <string>

#include "tools/assets/models.h"
#include "tools/assets/output.h"
#include "tools/assets/pictures.h"

namespace {

bool WriteMeshes(const std::string& directory, std::string* error) {
  struct Item {
    const char* name;
    gen::Mesh (*build)();
  };
  const Item items[] = {{"0000_Body", gen::BuildBody},
                        {"0000_Loft_NURBS", gen::BuildLoft},
                        {"0000_Trumpet", gen::BuildTrumpet},
                        {"0000_lPinkyToe2", gen::BuildToe},
                        {"0000_HyperNURBS", gen::BuildHyperNurbs}};
  for (const Item& item : items)
    if (!gen::WriteMeshRaw(item.build(), directory, item.name, error)) return false;
  return true;
}

bool Generate(const std::string& directory, std::string* error) {
  const std::string fonts = VELMORA_FONT_DIR;
  return WriteMeshes(directory, error) && gen::WriteTextures(directory, error) &&
         gen::WriteRawImages(directory, fonts, error) && gen::WriteLayerImages(directory, fonts, error);
}

}  // namespace

int main(int argc, char** argv) {
  const char* kUsage =
      "usage: velmora-assets OUT_DIR\n"
      "Writes every picture, raw image and mesh the show loads into OUT_DIR.\n";
  return gen::RunFolderGenerator(argc, argv, "velmora-assets", kUsage, Generate);
}
