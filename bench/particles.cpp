// 5,000 live particles at 1024 x 576, sprites of about 4, 16 and 64 pixels across: the CPU
// half of a run (spawning, building the sprite batch, advancing) and whole runs waited
// for, batched against the immediate-mode reference, in one program. Ten emitters of 5
// particles per run with a life of 100 runs keep the pool at 5,000 live particles. The
// frame is cleared before each run. Counters: live particles, allocations per run, CPU
// time of every thread (the rasterizer's too) per run.
#include <benchmark/benchmark.h>

#include "bench/scene_bench.h"
#include "engine/scene/particles.h"
#include "framework/base/mem.h"
#include "runtime/random.h"

#include "bench/heap_counter.inc"

namespace {

constexpr int32_t kEmitters = 10, kPerRun = 5, kLifeRuns = 100, kPool = kEmitters * kPerRun * kLifeRuns + 100;
constexpr double kPixelsPerUnit = 288 / (12 * 0.57735026919);  // 576 / 2 over tan 30 degrees at distance 12

_3DK_SCENE* scene = nullptr;

// Emitters along x, particles drifting apart; sprite half size for the wanted size in pixels.
void SetSpriteSize(double pixels) {
  for (int32_t i = 0; i < kEmitters; ++i) scene->objects[i].particles.size = float(pixels / 2 / kPixelsPerUnit);
}

_3DK_SCENE ParticleScene() {
  _3DK_SCENE s = TorusScene(4, 3);
  ReleaseObject(&s.objects[0]);
  SceneMemFree(&s.objects);
  s.objectcount = kEmitters;
  s.objects = NewSceneArray<_3DK_OBJECT>(s, "", kEmitters, kSceneObjects);
  if (!s.objects) std::abort();
  for (int32_t i = 0; i < kEmitters; ++i) {
    _3DK_OBJECT& o = s.objects[i];
    o.pivot = {-4.5f + i, 0, 0};
    _3DK_PARTICLEDATA& p = o.particles;
    p.particleenabled = 1;
    p.deltavector = {0, 0, 0.02f};
    p.deltavectorspread = {0.06f, 0.06f, 0.06f};
    p.color = {0.05f, 0.04f, 0.03f};
    p.colorattrib = _3DK_PARTICLE_FADE_OUT;
    p.power = 1;
    p.deltapower = 1.0f / kLifeRuns;
    p.newparticle = kPerRun;
  }
  s.campos[0] = s.campos[1] = {0, 3, -12, 2};
  s.camtarget[0] = s.camtarget[1] = {0, 0, 0, 1};
  if (ComputeCameraTangents(&s) != 0 || CreateParticlePool(&s, kPool) != 0) std::abort();
  return s;
}

int32_t LiveParticles() {
  int32_t live = 0;
  for (int32_t i = 0; i < scene->particlecount; ++i) live += !scene->particlepool[i].free;
  return live;
}

template <typename Run>
void RunFrames(benchmark::State& state, Run run) {
  SetSpriteSize(double(state.range(0)));
  int64_t n = 0;
  const uint64_t tracked = SYS_MemAllocations(), heap = BenchHeapAllocations();
  const double cpu = ProcessCpuMs();
  for (auto _ : state) {
    run();
    ++n;
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu) / double(n ? n : 1);
  state.counters["live"] = LiveParticles();
  state.counters["tracked_allocs/run"] = double(SYS_MemAllocations() - tracked) / double(n ? n : 1);
  state.counters["heap_allocs/run"] = double(BenchHeapAllocations() - heap) / double(n ? n : 1);
}

void BM_ParticlesCpu(benchmark::State& state) {
  static ParticleBatch batch;
  _3DK_VECTOR right = {1, 0, 0}, up = {0, 0, 1};
  RunFrames(state, [&] {
    SpawnParticles(scene, 0);
    benchmark::DoNotOptimize(BuildParticleBatch(scene, right, up, &batch));
  });
}

void BM_ParticlesDrawn(benchmark::State& state) {
  sceneGLSettings.immediate = state.range(1) != 0;
  RunFrames(state, [] {
    SceneClear();
    RunParticles(scene, 0);
    glFinish();
  });
  sceneGLSettings.immediate = false;
}

// The clear and the wait alone, the floor under the drawn runs.
void BM_ClearOnly(benchmark::State& state) {
  for (auto _ : state) {
    SceneClear();
    glFinish();
  }
}

}  // namespace

BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticlesCpu)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
// Arguments: sprite size in pixels; 0 batched, 1 immediate mode.
BENCHMARK(BM_ParticlesDrawn)
    ->ArgsProduct({{4, 16, 64}, {0, 1}})
    ->ArgNames({"px", "immediate"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  BenchWindow window(1024, 576);
  _3DK_SCENE particles = ParticleScene();
  scene = &particles;
  RenderScene(scene, 0);  // camera of the runs
  DemoRandomSeed(1);
  for (int32_t run = 0; run < kLifeRuns + 10; ++run) RunParticles(scene, 0);  // to the steady state
  glFinish();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseScene(scene);
  return 0;
}
