// Loads the input as a scene file. A scene that loads is saved, loaded again and saved
// again: the second load must succeed and the two saves must be the same bytes. Every
// run gives back every tracked block and closes every file.
#include <cstdlib>

#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartInScratchFolder("fuzz_scene_load");
  SceneEngineStart();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  fuzz::WriteFile("fuzz.3dk", data, size);
  const fuzz::Balance balance;
  _3DK_SCENE scene{};
  if (LoadScene(&scene, "fuzz.3dk") == 0) {
    if (SaveScene(&scene, "first.3dk") != 0) abort();
    ReleaseScene(&scene);
    if (LoadScene(&scene, "first.3dk") != 0 || SaveScene(&scene, "second.3dk") != 0) abort();
    ReleaseScene(&scene);
    if (fuzz::ReadFile("first.3dk") != fuzz::ReadFile("second.3dk")) abort();
  }
  balance.Check();
  return 0;
}
