// The shadow pass of a 100,000-face closed caster (a torus of 250 x 200 x 2 faces): the
// CPU half alone (light-facing flags, silhouette, extrusion into the volume array), the
// whole pass as submitted (with the upload and the two stencil draws), and the pass
// waited for; then the same with the camera under the torus, inside its shadow volume,
// where the volume is closed by caps and counted behind the scene's depth. The light
// circles a little from frame to frame. Counters: quads per frame, tracked and C++ heap
// allocations per frame, CPU time of every thread per frame.
#include <benchmark/benchmark.h>

#include "bench/scene_bench.h"
#include "engine/scene/render.h"
#include "engine/scene/shadow.h"
#include "framework/base/mem.h"

#include "bench/heap_counter.inc"

namespace {

_3DK_SCENE* torus = nullptr;

_3DK_VECTOR LightAt(int64_t frame) {
  const double angle = 0.01 * double(frame);
  return {float(4 + 0.5 * std::cos(angle)), float(-3 + 0.5 * std::sin(angle)), 12};
}

template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame) {
  int64_t n = 0;
  const uint64_t tracked = SYS_MemAllocations(), heap = BenchHeapAllocations();
  const double cpu = ProcessCpuMs();
  for (auto _ : state) frame(LightAt(n++));
  const double frames = double(n ? n : 1);
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / frames;
  state.counters["quads"] = torus->volumequads;
  state.counters["tracked_allocs/frame"] = double(SYS_MemAllocations() - tracked) / frames;
  state.counters["heap_allocs/frame"] = double(BenchHeapAllocations() - heap) / frames;
}

void BM_ShadowVolumeCpu(benchmark::State& state) {
  RunFrames(state, [](_3DK_VECTOR light) { benchmark::DoNotOptimize(BuildShadowVolume(torus, 0, light, {0, 0, 0})); });
}

void BM_ShadowPassSubmitted(benchmark::State& state) {
  RunFrames(state, [](_3DK_VECTOR light) { ShadowPass(torus, light, 0); });
  glFinish();
}

void BM_ShadowPassFinished(benchmark::State& state) {
  RunFrames(state, [](_3DK_VECTOR light) {
    ShadowPass(torus, light, 0);
    glFinish();
  });
}

void BM_ShadowVolumeCpuCapped(benchmark::State& state) {
  RunFrames(state, [](_3DK_VECTOR light) {
    ShadowCaps caps;
    benchmark::DoNotOptimize(BuildShadowVolume(torus, 0, light, {0, 0, 0}, &caps));
  });
}

// Below the tube at (3, 0, 0), looking down: inside the volume thrown by the light above.
void BM_ShadowPassInsideSubmitted(benchmark::State& state) {
  SetCameraAt(torus, {3, 0, -3}, {0, 0, -10});
  RunFrames(state, [](_3DK_VECTOR light) { ShadowPass(torus, light, 0); });
  glFinish();
  state.counters["depth_fail"] = ChooseShadowCount(torus, 0, LightAt(0), {0, 0, 0}) == ShadowCount::kDepthFail;
  RenderScene(torus, 0);
}

}  // namespace

BENCHMARK(BM_ShadowVolumeCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowPassSubmitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowPassFinished)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowVolumeCpuCapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowPassInsideSubmitted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  BenchWindow window(1024, 576);
  _3DK_SCENE scene = TorusScene(250, 200);
  torus = &scene;
  RenderScene(torus, 0);  // camera and depth for the stencil draws
  glFinish();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseScene(torus);
  return 0;
}
