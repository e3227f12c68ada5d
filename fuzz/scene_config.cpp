// Reads the input as a scene configuration file into a generated scene, writes the
// scene's configuration, reads that into a fresh scene and writes it again: the two
// written files must be the same text. Every run gives back every tracked block and
// closes every file.
#include <cstdlib>
#include <string>

#include "engine/scene/config.h"
#include "engine/scene/prepare.h"
#include "fuzz/scratch.h"
#include "tools/scene/generate.h"

namespace {

// A small scene with distinct names, as a loaded scene has it (texture depths of 24).
void Fresh(_3DK_SCENE* scene) {
  SceneGenOptions options;
  options.objects = 5;
  options.rings = options.sides = 3;
  if (GenerateScene(scene, options) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartInScratchFolder("fuzz_scene_config");
  SceneEngineStart();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::WriteFile("fuzz.cfg", data, size);
  const fuzz::Balance balance;
  _3DK_SCENE first{}, second{};
  Fresh(&first);
  Fresh(&second);
  ReadSceneConfig(&first, "fuzz.cfg");
  if (WriteSceneConfig(&first, "first.cfg") != 0 || ReadSceneConfig(&second, "first.cfg") != 0 ||
      WriteSceneConfig(&second, "second.cfg") != 0)
    abort();
  if (fuzz::ReadFile("first.cfg") != fuzz::ReadFile("second.cfg")) abort();
  ReleaseScene(&first);
  ReleaseScene(&second);
  balance.Check();
  return 0;
}
