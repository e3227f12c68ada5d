// Reading every entry of a pack of realistic content (image-like pictures,
// text, noise-like audio) through the virtual file system, against reading the
// same files loose and against plain zlib inflating the same compressed data
// (plus copying the raw entries) from memory. The last line gives the ratio
// of the pack read to that baseline, measured in this run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/zlib.h"
#include "tools/pack/packwriter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// An RGBA picture: smooth gradients and shapes with a little grain, like a rendered texture.
Bytes Picture(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes pixels;
  pixels.reserve(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double ring = std::sin(std::hypot(x - width / 2.0, y - height / 3.0) / 9.0);
      const int grain = int(random() % 5) - 2;
      pixels.push_back(uint8_t(std::clamp(x * 255 / width + grain, 0, 255)));
      pixels.push_back(uint8_t(std::clamp(int(127 + 120 * ring) + grain, 0, 255)));
      pixels.push_back(uint8_t(std::clamp(y * 255 / height + grain, 0, 255)));
      pixels.push_back(255);
    }
  return pixels;
}

// Words drawn from a small vocabulary, in lines, like a greetings list or a scene description.
Bytes Text(size_t size, uint32_t seed) {
  static const char* const words[] = {"vertex", "normal", "greetings", "to", "all", "demo", "sceners", "layer",
                                      "fade",   "alpha",  "texture",   "the", "of", "scroll", "cube", "wall"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += words[random() % 16];
    text += random() % 9 == 0 ? "\n" : " ";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// 16-bit stereo samples: a few tones under broadband noise, which deflate can barely shrink.
Bytes Audio(size_t samples, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 3000.0);
  Bytes data;
  data.reserve(samples * 4);
  for (size_t i = 0; i < samples; ++i)
    for (int channel = 0; channel < 2; ++channel) {
      const double tone = 6000 * std::sin(i * 0.031 + channel) + 3000 * std::sin(i * 0.0071);
      const auto sample = int16_t(std::clamp(tone + noise(random), -32768.0, 32767.0));
      data.push_back(uint8_t(sample));
      data.push_back(uint8_t(sample >> 8));
    }
  return data;
}

// Encoded audio such as Ogg Vorbis: no redundancy left, so the pack stores it raw.
Bytes Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (auto& byte : data) byte = uint8_t(random());
  return data;
}

struct Entry {
  std::string name;
  Bytes data;
  Bytes stream;  // the zlib stream of a compressed entry, empty for a raw one
};

class Workload {
 public:
  static Workload& Get() {
    static Workload workload;
    return workload;
  }
  const std::vector<Entry>& entries() const { return entries_; }
  size_t totalBytes() const { return totalBytes_; }

 private:
  Workload() {
    char folder[] = "/tmp/velmora-bench-XXXXXX";
    if (!mkdtemp(folder)) abort();
    fs::current_path(folder);
    std::vector<std::pair<std::string, Bytes>> files = {
        {"title.raw", Picture(512, 512, 1)},     {"logo.raw", Picture(256, 256, 2)},
        {"cubes.raw", Picture(512, 256, 3)},     {"greets.txt", Text(300000, 4)},
        {"scene.cfg", Text(40000, 5)},           {"voice.pcm", Audio(150000, 6)},
        {"blip.pcm", Audio(20000, 7)},           {"music.ogg", Noise(700000, 8)},
    };
    velmora::PackWriter writer;
    std::string error;
    for (auto& [name, data] : files) {
      WriteFile("loose/" + name, data);
      if (!writer.AddData(name, data, &error)) abort();
    }
    if (!writer.Write("bench.dat", &error) || SYS_FilePackOpen("bench.dat") != 0) abort();
    SYS_Pack* pack = SYS_PackGetFirst();
    std::ifstream in("bench.dat", std::ios::binary);
    const Bytes packBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int32_t i = 0; i < SYS_PackGetCount(pack); ++i) {
      SYS_PackEntryInfo_t info;
      SYS_PackGetEntry(pack, i, &info);
      Entry entry{info.name, {}, {}};
      for (auto& [name, data] : files)
        if (name == info.name) entry.data = data;
      if (info.flags & SYS_PACK_COMPRESSED) {
        const uint8_t* block = packBytes.data() + info.dataOffset;
        entry.stream.assign(block + SYS_ZBLOCK_HEADER, block + info.storedLength);
      }
      totalBytes_ += entry.data.size();
      entries_.push_back(std::move(entry));
    }
  }
  static void WriteFile(const fs::path& path, const Bytes& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }

  std::vector<Entry> entries_;
  size_t totalBytes_ = 0;
};

// Opens a name through the virtual file system and reads it whole, as the demo's loaders do.
void ReadWhole(const std::string& name, Bytes& buffer) {
  SYS_File_t* file = SYS_FileOpen(name.c_str(), 0);
  if (!file) abort();
  const int32_t size = SYS_FileHandleSize(file);
  buffer.resize(size_t(size));
  if (SYS_FileRead(file, buffer.data(), size) != size) abort();
  SYS_FileClose(file);
}

void PackRead(benchmark::State& state) {
  const Workload& workload = Workload::Get();
  Bytes buffer;
  for (auto _ : state)
    for (const Entry& entry : workload.entries()) {
      ReadWhole(entry.name, buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload.totalBytes()));
}

void LooseRead(benchmark::State& state) {
  const Workload& workload = Workload::Get();
  Bytes buffer;
  for (auto _ : state)
    for (const Entry& entry : workload.entries()) {
      ReadWhole("loose/" + entry.name, buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload.totalBytes()));
}

void ZlibInflate(benchmark::State& state) {
  const Workload& workload = Workload::Get();
  Bytes buffer;
  for (auto _ : state)
    for (const Entry& entry : workload.entries()) {
      buffer.resize(entry.data.size());
      if (entry.stream.empty()) {
        memcpy(buffer.data(), entry.data.data(), entry.data.size());
      } else {
        uLongf length = uLongf(buffer.size());
        if (uncompress(buffer.data(), &length, entry.stream.data(), uLong(entry.stream.size())) != Z_OK) abort();
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload.totalBytes()));
}

BENCHMARK(PackRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LooseRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);

// Averages each benchmark's wall and processor time per iteration over its
// repetitions, so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  struct Times {
    double real = 0, cpu = 0;
    int runs = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      Times& times = measured[run.run_name.function_name];
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
        times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), 1};
      } else if (run.run_type == Run::RT_Iteration) {
        times.real += run.GetAdjustedRealTime();
        times.cpu += run.GetAdjustedCPUTime();
        ++times.runs;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Ratio of the mean times of two benchmarks; `cpu` picks processor time.
  double Ratio(const std::string& a, const std::string& b, bool cpu) {
    const Times& x = measured[a];
    const Times& y = measured[b];
    if (!x.runs || !y.runs) return 0;
    return ((cpu ? x.cpu : x.real) / x.runs) / ((cpu ? y.cpu : y.real) / y.runs);
  }
  std::map<std::string, Times> measured;
};

}  // namespace

int main(int argc, char** argv) {
  SYS_BaseInit(nullptr, 1, argv, nullptr);
  benchmark::Initialize(&argc, argv);
  const Workload& workload = Workload::Get();
  size_t compressed = 0;
  for (const Entry& entry : workload.entries()) compressed += entry.stream.empty() ? 0 : 1;
  printf("pack: %zu entries (%zu compressed), %.2f MB of data\n", workload.entries().size(), compressed,
         double(workload.totalBytes()) / (1 << 20));
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("pack read / (zlib inflate + raw copy): %.3f wall, %.3f processor (target <= 1.2)\n",
         reporter.Ratio("PackRead", "ZlibInflate", false), reporter.Ratio("PackRead", "ZlibInflate", true));
  printf("pack read / loose read: %.3f wall, %.3f processor\n", reporter.Ratio("PackRead", "LooseRead", false),
         reporter.Ratio("PackRead", "LooseRead", true));
  SYS_FileUnmountAll();
  benchmark::Shutdown();
  SYS_BaseDone();
  return 0;
}
