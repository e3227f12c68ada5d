// The music's waveform for the studio's ruler: the lowest and highest sample of the mixed
// channels in every 10 ms, from the Ogg Vorbis file through the framework's files.
#pragma once
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kWaveformMsPerPeak = 10;

// (min, max) per kWaveformMsPerPeak, each in -1..1; empty when the music cannot be decoded.
std::vector<std::pair<float, float>> StudioWaveform(const std::string& music);
// {"msPerPeak": 10, "peaks": [[min, max], ...]}.
std::string StudioWaveformJson(const std::vector<std::pair<float, float>>& peaks);
