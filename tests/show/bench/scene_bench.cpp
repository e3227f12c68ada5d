// Frame cost of the heaviest scenes with static meshes in display lists against the
// literal immediate-mode path, measured side by side in one run on the same window.
//   show_bench [PACK]   the built velmora.dat, or fixture assets when no pack is given
// Prints milliseconds per frame for both paths and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "demo/scenes/scenes.h"
#include "framework/base/file.h"
#include "tests/show/show_fixture.h"

namespace {

double MillisecondsPerFrame(int32_t ms, int frames) {
  DrawShowFrame(ms);  // warm-up
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    DrawShowFrame(ms);
    glFinish();
  }
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pack = argc > 1 ? std::filesystem::absolute(argv[1]).string() : "";
  UseOffscreenVideoWithoutDisplay();
  TempDir dir;
  BaseRun run({});
  RegisterWindowUnit();
  RegisterGLUnit();
  RegisterGLUUnit();
  RunInitChain();
  txInit(nullptr);
  TexCacheReset();
  if (pack.empty())
    show_fixture::WriteFixtureAssets(dir.path());
  else if (SYS_FilePackOpen(pack.c_str()) != 0)
    return fprintf(stderr, "show_bench: cannot mount %s\n", pack.c_str()), 1;
  demoSettings = {0, 0, 0, 0, 1, 0};
  int32_t width = 0, height = 0, full = 0;
  CreateDemoWindow("Velmora", &width, &height, &full);
  screenWidth = width;
  screenHeight = height;
  LoadAssets();
  glEnable(GL_NORMALIZE);

  printf("%-28s %12s %12s %8s\n", "scene (time)", "lists ms", "immediate ms", "ratio");
  const struct {
    const char* name;
    int32_t ms;
    int frames;
  } scenes[] = {{"self-similar Loft (61 s)", 61000, 5}, {"self-similar Loft (73 s)", 73000, 3},
                {"shower (80 s)", 80000, 10},           {"blur, two passes (108 s)", 108000, 10},
                {"cube wall (120 s)", 120000, 10}};
  for (const auto& scene : scenes) {
    sceneFastPath = true;
    double lists = MillisecondsPerFrame(scene.ms, scene.frames);
    sceneFastPath = false;
    double immediate = MillisecondsPerFrame(scene.ms, scene.frames);
    printf("%-28s %12.2f %12.2f %8.2f\n", scene.name, lists, immediate, immediate / lists);
  }
  sceneFastPath = true;
  CloseDemoWindow();
  DoneGLUUnit();
  wmDone();
  return 0;
}
