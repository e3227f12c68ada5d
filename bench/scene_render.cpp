// What velmora-scene render --shadows costs per frame for a generated scene of 200,000
// faces (four tori of 250 x 100 x 2 faces, two of them shadow casters) at 1024 x 576:
// the whole frame (identity, clear, eye-light render, shadow pass, depth clear, lit
// render) waited for, 30 single frames for the median; and the frame's parts, each
// waited for, to show where the time goes. The scene goes through the scene writer and
// loader as the tool's does; its textures are small generated files. Counter
// process_cpu_ms: the CPU time of every thread (the rasterizer's too) per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/scene_bench.h"
#include "engine/scene/file.h"
#include "engine/scene/frame.h"
#include "engine/scene/shadow.h"
#include "tools/scene/generate.h"

namespace {

_3DK_SCENE scene{};
float frameTime = 0;

void WriteTextures() {
  std::filesystem::create_directory("textures");
  pxBitmap bitmap = txCreateDummy(TX_TYPE_BGR, 64, 64);
  for (int32_t i = 0; i < bitmap->imagesize[0]; ++i) bitmap->image[0][i] = static_cast<uint8_t>(i * 7);
  for (const char* name : {"textures/stone.jpg", "textures/sky.png", "textures/spark.png"})
    if (txSave(TX_FILTER_PNG, name, bitmap) != 0) std::abort();
  txFree(&bitmap);
}

void LoadGeneratedScene() {
  SceneGenOptions options;
  options.objects = 4;
  options.rings = 250;
  options.sides = 100;
  _3DK_SCENE generated{};
  if (GenerateScene(&generated, options) != 0 || SaveScene(&generated, "bench.3dk") != 0) std::abort();
  ReleaseScene(&generated);
  if (LoadScene(&scene, "bench.3dk") != 0 || LoadSceneTextures(&scene, "textures") != 0) std::abort();
}

// Counter process_cpu_ms: CPU time of every thread per frame.
template <typename Part>
void Frames(benchmark::State& state, Part part) {
  const double start = ProcessCpuMs();
  int64_t frames = 0;
  for (auto _ : state) {
    part();
    glFinish();
    frameTime += 40;  // the camera moves on
    ++frames;
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - start) / double(frames ? frames : 1);
}

void BM_ShadowedFrame(benchmark::State& state) {
  SceneFrameOptions options;
  options.shadows = true;
  Frames(state, [&] { DrawSceneFrame(&scene, frameTime, options); });
  int64_t faces = 0;
  for (int32_t i = 0; i < scene.objectcount; ++i) faces += scene.objects[i].facecount;
  state.counters["faces"] = double(faces);
}

void BM_EyeLightRender(benchmark::State& state) {
  Frames(state, [] {
    glLoadIdentity();
    SceneClear();
    RenderSceneEyeLights(&scene, frameTime);
  });
}

void BM_ShadowPass(benchmark::State& state) {
  Frames(state, [] { ShadowPass(&scene, scene.lights[0].pos, frameTime); });
  state.counters["quads_last_caster"] = scene.volumequads;
}

void BM_LitRender(benchmark::State& state) {
  Frames(state, [] { RenderScene(&scene, frameTime); });
}

}  // namespace

BENCHMARK(BM_ShadowedFrame)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EyeLightRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitRender)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  BenchWindow window(1024, 576);
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  WriteTextures();
  LoadGeneratedScene();
  SceneFrameOptions warm;
  warm.shadows = true;
  for (int32_t i = 0; i < 3; ++i) DrawSceneFrame(&scene, 0, warm);
  glFinish();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseSceneTextures(&scene);
  ReleaseScene(&scene);
  std::filesystem::remove_all(folder);
  return 0;
}
