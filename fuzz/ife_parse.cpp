// Reads the input as a layer animation (".ife") through the demo's own parser, from a
// file opened the way the demo opens it, then evaluates every layer around each of its
// keys. A malformed file must give an error that names the file and an empty result.
#include <cstdlib>
#include <string>

#include "fuzz/scratch.h"
#include "runtime/ife/ife.h"

namespace {

constexpr const char* kName = "fuzz.ife";

void EvaluateEverywhere(const ife_interface& animation) {
  IfeValues values;
  for (int32_t i = 0; i < animation.layerCount; ++i) {
    const ife_layer& layer = animation.layers[i];
    if (IfeEvaluate(layer, 0.0f, &values) != (layer.keyCount > 0)) abort();
    for (int32_t k = 0; k < layer.keyCount; ++k) {
      const float time = static_cast<float>(layer.keys[k].time);
      for (float offset : {-1.0f, 0.0f, 0.5f, 1.0f}) IfeEvaluate(layer, time + offset, &values);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartInScratchFolder("fuzz_ife_parse");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::WriteFile(kName, data, size);
  const fuzz::Balance balance;
  SYS_File_t* file = SYS_FileOpen(kName, SYS_FILE_TEXT);
  if (!file) abort();
  ife_interface animation;
  std::string error;
  const int32_t result = IfeParse(file, kName, &animation, &error);
  SYS_FileClose(file);
  if (result == 0) {
    EvaluateEverywhere(animation);
    IfeFree(&animation);
  } else if (result != -1 || animation.layers || animation.layerCount != 0 ||
             error.rfind(std::string("Malformed layer animation ") + kName, 0) != 0) {
    abort();
  }
  balance.Check();
  return 0;
}
