// The studio's preview pictures: a 1024 x 768 frame averaged down to the page's width and
// encoded as JPEG, which the player does up to 15 times a second while a page watches.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "tools/player/studio/preview.h"

namespace {

StudioPicture frame() {
  StudioPicture picture{1024, 768, std::vector<uint8_t>(size_t(1024) * 768 * 3)};
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t((i * 7) ^ (i >> 11));
  return picture;
}

void BM_PreviewScale(benchmark::State& state) {
  const StudioPicture picture = frame();
  for (auto _ : state) benchmark::DoNotOptimize(StudioScale(picture, int32_t(state.range(0))));
}
BENCHMARK(BM_PreviewScale)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

void BM_PreviewScaleAndJpeg(benchmark::State& state) {
  const StudioPicture picture = frame();
  for (auto _ : state) benchmark::DoNotOptimize(StudioJpeg(StudioScale(picture, int32_t(state.range(0)))));
}
BENCHMARK(BM_PreviewScaleAndJpeg)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
