// velmora-assets OUT_DIR: writes every generated file of the show's pack into
// OUT_DIR: the five meshes, the textures, the raw images and the pictures of the
// layer animations. The same build always writes the same bytes.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/main.h"
#include "tools/assets/models.h"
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

int Generate(const std::string& directory) {
  std::string error;
  const std::string fonts = VELMORA_FONT_DIR;
  const bool ok = WriteMeshes(directory, &error) && gen::WriteTextures(directory, &error) &&
                  gen::WriteRawImages(directory, fonts, &error) && gen::WriteLayerImages(directory, fonts, &error);
  if (!ok) {
    std::fprintf(stderr, "velmora-assets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* kUsage =
      "usage: velmora-assets OUT_DIR\n"
      "Writes every picture, raw image and mesh the show loads into OUT_DIR.\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A name starting with '-' is a switch this tool does not know, not a folder to fill.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string directory = argv[1];
  mkdir(directory.c_str(), 0755);
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "velmora-assets: %s is not a folder\n", directory.c_str());
    return 1;
  }
  // The image writers go through the framework's file system.
  char* args[] = {argv[0], nullptr};
  SYS_BaseInit(nullptr, 1, args, nullptr);
  const int status = Generate(directory);
  SYS_BaseDone();
  return status;
}
