// velmora-scene import of a generated model of 1,000,000 triangles (an OBJ height field
// of 1000 x 500 quads with texture coordinates, 501,501 vertices, more than one object
// holds): the wall time of the whole run, the tool's processor time and its peak
// resident memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

constexpr int kColumns = 1000, kRows = 500;  // quads: 2 x 1000 x 500 triangles

std::string writeModel(const std::filesystem::path& folder) {
  const std::string path = (folder / "field.obj").string();
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return "";
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c)
      fprintf(file, "v %d %.4f %d\nvt %.5f %.5f\n", c, std::sin(c * 0.05) * std::cos(r * 0.07), r, double(c) / kColumns,
              double(r) / kRows);
  const auto index = [](int r, int c) { return r * (kColumns + 1) + c + 1; };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int a = index(r, c), b = index(r, c + 1), d = index(r + 1, c), e = index(r + 1, c + 1);
      fprintf(file, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, e, e, b, b, a, a, d, d, e, e);
    }
  fclose(file);
  return path;
}

void BM_ImportMillionTriangles(benchmark::State& state) {
  char pattern[] = "/tmp/velmora-bench-import-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const std::string model = writeModel(folder);
  const std::string out = (folder / "field.3dk").string();
  for (auto _ : state) {
    std::string tool = VELMORA_SCENE_TOOL, command = "import";
    std::string modelArg = model, outArg = out;
    char* argv[] = {tool.data(), command.data(), modelArg.data(), outArg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (model.empty() || posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start velmora-scene");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the import failed");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    // The machine's other work stretches the wall time; the tool's own processor time does not.
    state.counters["cpu_seconds"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["scene_MiB"] = double(std::filesystem::file_size(out)) / (1024.0 * 1024.0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ImportMillionTriangles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
