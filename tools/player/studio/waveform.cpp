// Waveform peaks through the framework's Vorbis decoder.
#include "tools/player/studio/waveform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/sound/Vorbis.h"

namespace {

constexpr int32_t kBlockBytes = 1 << 16;
constexpr float kFullScale = 32768.0f;

// Gathers mixed samples into peaks of a fixed number of samples each.
class PeakGatherer {
 public:
  // At least 1: a quotient of 0 would never equal the count, which is raised before the
  // comparison, so everything would land in one peak.
  explicit PeakGatherer(int64_t samplesPerPeak) : perPeak_(std::max<int64_t>(1, samplesPerPeak)) {}
  void Add(float sample) {
    low_ = std::min(low_, sample);
    high_ = std::max(high_, sample);
    if (++count_ == perPeak_) Flush();
  }
  // Add calls this for each full peak, and StudioWaveform once more for a shorter last one; with
  // nothing gathered it adds no peak.
  void Flush() {
    if (count_ == 0) return;
    peaks_.emplace_back(low_, high_);
    count_ = 0;
    low_ = 1;
    high_ = -1;
  }
  std::vector<std::pair<float, float>>& Peaks() { return peaks_; }

 private:
  int64_t perPeak_, count_ = 0;
  // Start at opposite ends of the range so that the first sample replaces both.
  float low_ = 1, high_ = -1;
  std::vector<std::pair<float, float>> peaks_;
};

}  // namespace

std::vector<std::pair<float, float>> StudioWaveform(const std::string& music) {
  if (music.empty()) return {};
  Vorbis_Stream_t* stream = Vorbis_Open(music.c_str());
  if (!stream) return {};
  const int32_t channels = std::max(1, stream->channels);
  PeakGatherer peaks(int64_t(stream->rate) * kWaveformMsPerPeak / 1000);
  std::vector<int16_t> block(kBlockBytes / 2);
  const int32_t frameBytes = 2 * channels;
  // Whole frames only: 6 channels make 12 bytes a frame, so 65532 of the 65536 bytes are asked
  // for.
  const int32_t wanted = kBlockBytes / frameBytes * frameBytes;
  int32_t got = 0;
  // Zero or a negative result ends the loop; peaks gathered until then are kept.
  while ((got = Vorbis_Read(stream, block.data(), wanted)) > 0) {
    for (int32_t frame = 0; frame < got / frameBytes; ++frame) {
      int32_t sum = 0;
      // Channels are averaged: 16384 and 0 in stereo give 8192, or 0.25 of full scale.
      for (int32_t c = 0; c < channels; ++c) sum += block[size_t(frame) * channels + c];
      peaks.Add(float(sum) / float(channels) / kFullScale);
    }
  }
  peaks.Flush();
  Vorbis_Close(&stream);
  return std::move(peaks.Peaks());
}

std::string StudioWaveformJson(const std::vector<std::pair<float, float>>& peaks) {
  std::string json = "{\"msPerPeak\": " + std::to_string(kWaveformMsPerPeak) + ", \"peaks\": [";
  // The longest entry for peaks within -1..1, ", [-1.0000, -1.0000]", takes 20 characters.
  char pair[48];
  for (size_t i = 0; i < peaks.size(); ++i) {
    snprintf(pair, sizeof pair, "%s[%.4f, %.4f]", i ? ", " : "", peaks[i].first, peaks[i].second);
    json += pair;
  }
  return json + "]}";
}
