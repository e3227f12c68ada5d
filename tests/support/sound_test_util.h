// Helpers for the sound tests: temporary folders, test tones encoded as Ogg
// Vorbis, a reader for the WAV files OpenAL Soft's "wave" backend writes, and
// small measurements (level, pitch by zero crossings, silent gaps, band filters).
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/music/ogg_writer.h"

namespace soundtest {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/velmora-sound-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reproducible pseudo-random bytes.
inline std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Interleaved tone: consecutive segments of `segmentSeconds`, segment i at frequencies[i],
// the same on every channel.
// With `noise` > 0 a white noise of that level is added (it makes the file large, with many pages).
inline std::vector<float> Tones(const std::vector<double>& frequencies, double segmentSeconds, int channels,
                                float amplitude = 0.5f, float noise = 0.0f) {
  uint32_t seed = 1;
  const int64_t perSegment = static_cast<int64_t>(segmentSeconds * kRate);
  std::vector<float> pcm;
  pcm.reserve(static_cast<size_t>(perSegment) * frequencies.size() * channels);
  for (double hz : frequencies)
    for (int64_t i = 0; i < perSegment; ++i) {
      const float s = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
      for (int c = 0; c < channels; ++c) {
        seed = seed * 1664525u + 1013904223u;
        pcm.push_back(s + noise * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
      }
    }
  return pcm;
}

// Writes an Ogg Vorbis file of the given tones; answers its path.
inline std::string MakeOgg(const TempDir& dir, const std::string& name, const std::vector<double>& frequencies,
                           double segmentSeconds, int channels = 2, float noise = 0.0f) {
  const std::vector<float> pcm = Tones(frequencies, segmentSeconds, channels, 0.5f, noise);
  const std::string path = dir.File(name);
  const std::string error = music::WriteOggVorbis(path, pcm.data(), static_cast<int64_t>(pcm.size() / channels),
                                                  channels, kRate, 0.4f);
  if (!error.empty()) return {};
  return path;
}

// A WAV file as float samples, whatever its sample format.
struct Wav {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
  int64_t Frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
  float At(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads 16-bit PCM or 32-bit float WAV (plain or extensible header); false when unreadable.
inline bool ReadWav(const std::string& path, Wav& wav) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  int format = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = Le32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
      format = Le16(body);
      wav.channels = Le16(body + 2);
      wav.rate = static_cast<int>(Le32(body + 4));
      bits = Le16(body + 14);
      if (format == 0xFFFE && available >= 26) format = Le16(body + 24);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      if (format == 1 && bits == 16) {
        for (size_t i = 0; i + 1 < available; i += 2)
          wav.samples.push_back(static_cast<int16_t>(Le16(body + i)) / 32768.0f);
      } else if (format == 3 && bits == 32) {
        for (size_t i = 0; i + 3 < available; i += 4) {
          const uint32_t word = Le32(body + i);
          float value;
          std::memcpy(&value, &word, 4);
          wav.samples.push_back(value);
        }
      } else {
        return false;
      }
      return wav.channels > 0;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// Frames whose loudest channel reaches the threshold: first and one past the last.
struct Span {
  int64_t first = -1, end = -1;
  double Seconds(int rate) const { return first < 0 ? 0.0 : static_cast<double>(end - first) / rate; }
};

inline Span Audible(const Wav& wav, float threshold = 0.02f) {
  Span span;
  for (int64_t i = 0; i < wav.Frames(); ++i) {
    bool loud = false;
    for (int c = 0; c < wav.channels; ++c) loud = loud || std::fabs(wav.At(i, c)) >= threshold;
    if (!loud) continue;
    if (span.first < 0) span.first = i;
    span.end = i + 1;
  }
  return span;
}

// Longest run of quiet frames strictly inside the span, in seconds. A sine crosses zero
// each half period, so "quiet" means no sample of the last 5 ms reached the threshold.
inline double LongestGap(const Wav& wav, const Span& span, float threshold = 0.02f) {
  const int64_t window = wav.rate / 200;
  int64_t lastLoud = span.first, longest = 0;
  for (int64_t i = span.first; i < span.end; ++i) {
    bool loud = false;
    for (int c = 0; c < wav.channels; ++c) loud = loud || std::fabs(wav.At(i, c)) >= threshold;
    if (loud) {
      longest = std::max(longest, i - lastLoud);
      lastLoud = i;
    }
  }
  return longest > window ? static_cast<double>(longest) / wav.rate : 0.0;
}

inline double Rms(const Wav& wav, int64_t first, int64_t end) {
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t i = std::max<int64_t>(first, 0); i < std::min(end, wav.Frames()); ++i)
    for (int c = 0; c < wav.channels; ++c, ++count) sum += static_cast<double>(wav.At(i, c)) * wav.At(i, c);
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

// Frequency of channel 0 between two frames, from its upward zero crossings.
inline double Pitch(const Wav& wav, int64_t first, int64_t end) {
  int64_t crossings = 0, firstCross = -1, lastCross = -1;
  for (int64_t i = std::max<int64_t>(first, 1); i < std::min(end, wav.Frames()); ++i) {
    if (wav.At(i - 1, 0) < 0.0f && wav.At(i, 0) >= 0.0f) {
      if (firstCross < 0) firstCross = i;
      lastCross = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * wav.rate / static_cast<double>(lastCross - firstCross);
}

// Second-order (RBJ) low- or high-pass filter.
class Biquad {
 public:
  Biquad(double hz, int rate, bool highPass) {
    const double w = 2.0 * kPi * hz / rate, alpha = std::sin(w) / (2.0 * 0.7071), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    b0_ = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
    b1_ = (highPass ? -(1.0 + c) : 1.0 - c) / a0;
    b2_ = b0_;
    a1_ = -2.0 * c / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double Process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace soundtest
