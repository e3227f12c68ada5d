/*
 * Measures what the show's scenes cost per frame, with sceneFastPath on and then off, and prints a
 * table, with an optional CSV copy. RunSceneBenchmark walks the schedule rows, takes a start time
 * from MiddleOf and passes it to Measure, which draws warm-up frames and then times the rest
 * through TimeFrame. Measure changes the global sceneFastPath, and RunSceneBenchmark restores it
 * at the end. The fast run comes first in each row, so its first warm-up frame is drawn before the
 * immediate run touches the scene.
 */
#include "demo/bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/scenes/scenes.h"
#include "demo/schedule.h"
#include "demo/timeline.h"
#include "framework/base/cfg.h"
#include "framework/base/mem.h"
#include "framework/base/time.h"
#include "runtime/binding.h"
#include "runtime/gl.h"

namespace {

constexpr int32_t kFrameStepMs = 40;  // the frames follow the show at 25 frames per second
constexpr int32_t kWarmUpFrames = 5;

struct FrameTimes {
  double median = 0, worst = 0;
  double firstCpu = 0;       // process CPU time of the first warm-up frame
  double medianCpu = 0;      // process CPU time of the timed frames' median
  uint64_t allocations = 0;  // tracked blocks handed out during the timed frames
};

// A frame drawn and finished: milliseconds on the clock and of process CPU time.
struct FrameCost {
  double wall, cpu;
};

// Without glFinish the clock would stop once the commands were submitted, not when they were done.
// The CPU figure covers the whole process, so with several busy threads it can exceed the wall
// time.
FrameCost TimeFrame(int32_t ms) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = SYS_ProcessCpuMs();
  DrawShowFrame(ms);
  glFinish();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          SYS_ProcessCpuMs() - cpuStart};
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: for 20 frames, the eleventh smallest.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// The middle of the time range in which the schedule shows the scene.
int32_t MiddleOf(Scene scene) {
  // Here -1 means not seen yet. A scene found from 10000 to 19990 gives 14995; one the schedule
  // never shows gives 0.
  int32_t first = -1, last = -1;
  for (int32_t ms = 0; ms < kShowLength; ms += 10) {
    if (SceneForPattern(TimeToPosition(ms).pattern) != scene) continue;
    if (first < 0) first = ms;
    last = ms;
  }
  return first < 0 ? 0 : (first + last) / 2;
}

FrameTimes Measure(int32_t startMs, int32_t frames, bool displayLists) {
  sceneFastPath = displayLists;
  FrameTimes times;
  // Warm-up: the driver builds its shader variants for the scene's states in the first
  // frames; they are not what the scene costs from then on. The first of them shows what
  // a scene's first frame costs in this run.
  for (int32_t k = 0; k < kWarmUpFrames; ++k) {
    // The warm-up runs from 200 ms to 40 ms before startMs, so the timed frames continue it at the
    // same 40 ms step.
    const FrameCost cost = TimeFrame(startMs - (kWarmUpFrames - k) * kFrameStepMs);
    if (k == 0) times.firstCpu = cost.cpu;
  }
  std::vector<double> wall, cpu;
  // Reserved up front so that the vectors do not reallocate between timed frames.
  wall.reserve(static_cast<size_t>(frames));
  cpu.reserve(static_cast<size_t>(frames));
  const uint64_t allocationsBefore = SYS_MemAllocations();
  for (int32_t k = 0; k < frames; ++k) {
    const FrameCost cost = TimeFrame(startMs + k * kFrameStepMs);
    wall.push_back(cost.wall);
    cpu.push_back(cost.cpu);
  }
  times.allocations = SYS_MemAllocations() - allocationsBefore;
  // With no timed frames there is no largest element to read, so the figures stay zero.
  if (wall.empty()) return times;
  times.median = Median(wall);
  times.worst = *std::max_element(wall.begin(), wall.end());
  times.medianCpu = Median(cpu);
  return times;
}

}  // namespace

bool WantsBenchmark() { return SYS_CfgGet("bench", SYS_CFG_FLAG) == 1; }

int32_t RunSceneBenchmark() {
  intptr_t frames = SYS_CfgGet("frames", SYS_CFG_INT);
  // Zero selects the default, so only negative counts and those above 100000 reach the error. The
  // upper limit also keeps the frame offsets, at most 4,000,000 ms, well inside int32_t.
  if (frames == 0) frames = 20;
  if (frames < 1 || frames > 100000) {
    fprintf(stderr, "velmora: -frames needs a count from 1 to 100000\n");
    return 2;
  }
  const char* csvOption = SYS_CfgGetText("csv");
  const std::string csvPath = LaunchPath(csvOption);
  // Opened before any scene is drawn, so an unwritable path ends the run at once, with 1 where a
  // bad frame count gives 2.
  FILE* csv = csvOption ? fopen(csvPath.c_str(), "w") : nullptr;
  if (csvOption && !csv) {
    fprintf(stderr, "velmora: cannot write %s\n", csvPath.c_str());
    return 1;
  }
  if (csv)
    fputs("scene,frames,fast_median_ms,fast_worst_ms,immediate_median_ms,immediate_worst_ms,speedup,"
          "first_cpu_ms,fast_median_cpu_ms\n",
          csv);
  printf("%dx%d, %d frames a scene, milliseconds per frame; first cpu: process CPU time of the scene's first\n"
         "frame in this run, against the fast path's median in CPU time\n",
         screenWidth, screenHeight, static_cast<int>(frames));
  printf("%-8s %7s %12s %11s %12s %11s %8s %10s %11s\n", "scene", "frames", "fast median", "fast worst",
         "immed median", "immed worst", "speedup", "first cpu", "median cpu");
  const char* only = SYS_CfgGetText("scene");
  const bool previous = sceneFastPath;
  uint64_t fastAllocations = 0, immediateAllocations = 0;
  for (const ScheduleRow& entry : ScheduleRows()) {
    // The name must match exactly, including case; with no match, only the headings and the totals
    // are printed.
    if (only && strcmp(only, entry.name) != 0) continue;
    const int32_t start = MiddleOf(entry.scene);
    FrameTimes fast = Measure(start, static_cast<int32_t>(frames), true);
    FrameTimes immediate = Measure(start, static_cast<int32_t>(frames), false);
    // 12 ms immediate against 4 ms fast gives 3. A fast median of zero reports 0 instead of
    // dividing by it.
    const double speedup = fast.median > 0 ? immediate.median / fast.median : 0;
    fastAllocations += fast.allocations;
    immediateAllocations += immediate.allocations;
    printf("%-8s %7d %12.2f %11.2f %12.2f %11.2f %8.2f %10.2f %11.2f\n", entry.name, static_cast<int>(frames),
           fast.median, fast.worst, immediate.median, immediate.worst, speedup, fast.firstCpu, fast.medianCpu);
    // Shows each row as soon as it is measured, even when the output goes to a pipe or file.
    fflush(stdout);
    if (csv)
      fprintf(csv, "%s,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", entry.name, static_cast<int>(frames), fast.median,
              fast.worst, immediate.median, immediate.worst, speedup, fast.firstCpu, fast.medianCpu);
  }
  sceneFastPath = previous;
  if (csv) fclose(csv);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, so 204800 prints as 200.0 MB. It is the peak since the
  // process started, loading included.
  printf("tracked allocations during the timed frames: %llu fast, %llu immediate; peak resident memory %.1f MB\n",
         static_cast<unsigned long long>(fastAllocations), static_cast<unsigned long long>(immediateAllocations),
         static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
