// Loading a generated scene of 50 rings (about 1,000,000 vertices and 2,000,000 faces):
// reading and applying its chunks from a loose file and from a pack, against reading the
// same bytes with plain reads (into one reused buffer, and into a fresh block of the file's
// size, which pays for its fresh memory as the scene's arrays do); the preparation (normals, centres, volume arrays) on its own;
// and the neighbour computation of a 500,000-face object from a file without neighbours.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/builder.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "tools/pack/packwriter.h"
#include "tools/scene/generate.h"

namespace {

constexpr const char* kLooseScene = "loose.3dk";
constexpr const char* kPackedName = "packed.3dk";  // the entry's name inside bench.dat

// 50 rings of 141 x 141 quads: 142 x 142 = 20,164 vertices and 39,762 faces each.
SceneGenOptions LargeScene() {
  SceneGenOptions options;
  options.objects = 50;
  options.rings = 141;
  options.sides = 141;
  return options;
}

void WriteScene(const SceneGenOptions& options, const char* path) {
  _3DK_SCENE scene{};
  if (GenerateScene(&scene, options) != 0 || SaveScene(&scene, path) != 0) std::abort();
  ReleaseScene(&scene);
}

// Every byte of the file with plain reads of the operating system, 1 MiB at a time.
int64_t PlainRead(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) std::abort();
  std::vector<char> buffer(1 << 20);
  int64_t total = 0;
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) total += int64_t(got);
  std::fclose(file);
  return total;
}

// Every byte of the file with plain reads of 1 MiB into a fresh tracked block of the file's
// size (from the allocator of the scene's arrays), released afterwards.
int64_t PlainReadFresh(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) std::abort();
  const auto size = int64_t(std::filesystem::file_size(path));
  auto* block = static_cast<char*>(SceneMemGetUnfilled(size, "fresh read"));
  if (!block) std::abort();
  int64_t total = 0;
  for (size_t got; (got = std::fread(block + total, 1, size_t(std::min<int64_t>(1 << 20, size - total)), file)) > 0;)
    total += int64_t(got);
  benchmark::DoNotOptimize(block);
  SceneMemFree(&block);
  std::fclose(file);
  return total;
}

// Every byte of the pack entry through the framework's files (inflating it).
int64_t PackRead(const char* name) {
  SYS_File_t* file = SYS_FileOpen(name, 0);
  if (!file) std::abort();
  std::vector<char> buffer(1 << 20);
  int64_t total = 0;
  for (int32_t got; (got = SYS_FileRead(file, buffer.data(), int32_t(buffer.size()))) > 0;) total += got;
  SYS_FileClose(file);
  return total;
}

void LoadUnprepared(const char* path, _3DK_SCENE* scene) {
  if (LoadSceneEx(scene, path, _3DK_LOAD_UNPREPARED) != 0) std::abort();
}

void BM_PlainReadLoose(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainRead(kLooseScene));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(kLooseScene)));
}

void BM_PlainReadLooseFresh(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainReadFresh(kLooseScene));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(kLooseScene)));
}

void BM_LoadLoose(benchmark::State& state) {
  for (auto _ : state) {
    _3DK_SCENE scene{};
    LoadUnprepared(kLooseScene, &scene);
    state.PauseTiming();
    ReleaseScene(&scene);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(kLooseScene)));
}

void BM_PlainReadPack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PackRead(kPackedName));
}

void BM_LoadPack(benchmark::State& state) {
  for (auto _ : state) {
    _3DK_SCENE scene{};
    LoadUnprepared(kPackedName, &scene);
    state.PauseTiming();
    ReleaseScene(&scene);
    state.ResumeTiming();
  }
}

void BM_Prepare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    _3DK_SCENE scene{};
    LoadUnprepared(kLooseScene, &scene);
    state.ResumeTiming();
    if (PrepareScene(&scene) != 0) std::abort();
    state.PauseTiming();
    ReleaseScene(&scene);
    state.ResumeTiming();
  }
}

// One ring of 500 x 500 quads (500,000 faces) from a 1.1 file, which carries no neighbours.
void BM_Neighbours500kFaces(benchmark::State& state) {
  static bool written = false;
  if (!written) {
    SceneGenOptions options;
    options.objects = 1;
    options.rings = 500;
    options.sides = 500;
    options.minor = 1;
    WriteScene(options, "single.3dk");
    written = true;
  }
  _3DK_SCENE scene{};
  LoadUnprepared("single.3dk", &scene);
  _3DK_OBJECT& object = scene.objects[0];
  object.neighbours = NewSceneArray<_3DK_FACE>(scene, object.name.view(), object.facecount, kSceneNeighbours);
  if (!object.neighbours) std::abort();
  for (auto _ : state) ComputeNeighbours(&object);
  state.counters["faces"] = double(object.facecount);
  ReleaseScene(&scene);
}

}  // namespace

BENCHMARK(BM_PlainReadLoose)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainReadLooseFresh)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadLoose)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainReadPack)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPack)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Neighbours500kFaces)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  char program[] = "bench";
  char* args[] = {program};
  SYS_BaseInit(nullptr, 1, args, nullptr);
  SceneEngineStart();
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  WriteScene(LargeScene(), kLooseScene);
  velmora::PackWriter writer;
  std::string error;
  if (!writer.AddFile(kPackedName, kLooseScene, &error) || !writer.Write("bench.dat", &error) ||
      SYS_FilePackOpen("bench.dat") != 0) {
    std::fprintf(stderr, "bench: cannot make the pack: %s\n", error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SYS_BaseDone();
  std::filesystem::remove_all(folder);
  return 0;
}
