// The showcase's time grid, shared by its project and its music: 120 beats per minute,
// four rows a beat, 64 rows a pattern, one pattern (8 seconds) per section.
#pragma once
#include <cstdint>

namespace showcase {

constexpr int32_t kRowMs = 125;
constexpr int32_t kBeatMs = 4 * kRowMs;
constexpr int32_t kBarMs = 4 * kBeatMs;
constexpr int32_t kPatternMs = 64 * kRowMs;

enum Section : int32_t {
  kIntro,
  kShadows,
  kParticles,
  kLightning,
  kFlares,
  kMirror,
  kFeedback,
  kPost,
  kEnd,
  kSectionCount,
};

constexpr int32_t SectionStart(int32_t section) { return section * kPatternMs; }
// The last millisecond of the section (keys include their end).
constexpr int32_t SectionEnd(int32_t section) { return SectionStart(section + 1) - 1; }
constexpr int32_t kShowMs = SectionStart(kSectionCount);
// How long the flash on a section's downbeat lasts.
constexpr int32_t kFlashMs = 300;

}  // namespace showcase
