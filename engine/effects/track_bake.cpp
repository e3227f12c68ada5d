// Baking value tracks into keys: a greedy cover of each key's milliseconds by the longest
// keys that stay within the tolerance, found by doubling and then halving the length.
#include "engine/effects/track_bake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/effects/operators.h"

namespace {

constexpr double kTolerance = 0.5 + 1e-4;

int32_t whole(double v) { return static_cast<int32_t>(std::lround(std::clamp(v, -2147483000.0, 2147483000.0))); }

// A key over [start, end] from the track's value at start to its value at end.
VQX_Key keyBetween(int32_t start, int32_t end, const SyncTrack& track, const SyncTiming& timing) {
  const int32_t from = whole(track.ValueAt(timing.RowAt(start)));
  const int32_t to = whole(track.ValueAt(timing.RowAt(end)));
  // An odd sum has no whole middle: the nearer whole number, checked like every other value.
  const int32_t mid = static_cast<int32_t>(std::floor((static_cast<double>(from) + to) / 2));
  return VQX_Key{start, end, VQX_EASE_LINEAR, from, mid, to};
}

int32_t noRandom(int32_t) { return 0; }

bool fits(const VQX_Key& key, const SyncTrack& track, const SyncTiming& timing) {
  return SyncBakeError(key, track, timing) <= kTolerance;
}

// The keys covering [start, end].
void cover(int32_t start, int32_t end, const SyncTrack& track, const SyncTiming& timing, std::vector<VQX_Key>* out) {
  for (int32_t s = start; s <= end;) {
    // Longest e with a fitting key [s, e]: double while it fits, then halve the gap.
    int64_t good = s, step = 1;
    while (good + step <= end && fits(keyBetween(s, static_cast<int32_t>(good + step), track, timing), track, timing)) {
      good += step;
      step *= 2;
    }
    for (step /= 2; step > 0; step /= 2)
      if (good + step <= end && fits(keyBetween(s, static_cast<int32_t>(good + step), track, timing), track, timing))
        good += step;
    out->push_back(keyBetween(s, static_cast<int32_t>(good), track, timing));
    s = static_cast<int32_t>(good) + 1;
  }
}

}  // namespace

double SyncBakeError(const VQX_Key& key, const SyncTrack& track, const SyncTiming& timing) {
  double worst = 0;
  for (int64_t t = key.start; t <= key.end; ++t) {
    const double baked = VqxKeyValue(key, static_cast<float>(t), noRandom);
    worst = std::max(worst, std::fabs(baked - track.ValueAt(timing.RowAt(static_cast<double>(t)))));
  }
  return worst;
}

bool SyncBakeValues(VQX_Project* project, const SyncDriver& tracks, std::string* error) {
  std::vector<std::vector<VQX_Key>> baked(project->operatorcount);
  std::vector<bool> changed(project->operatorcount, false);
  for (size_t b = 0; b < tracks.Bindings().size(); ++b) {
    const SyncBinding& binding = tracks.Bindings()[b];
    const SyncTrack& track = tracks.Tracks()[b];
    if (binding.drive != SYNC_DRIVE_VALUE || track.Empty() || binding.owner >= project->operatorcount) continue;
    const VQX_Operator& op = project->operators[binding.owner];
    for (int32_t k = 0; k < op.keycount; ++k) cover(op.keys[k].start, op.keys[k].end, track, tracks.Timing(), &baked[binding.owner]);
    if (baked[binding.owner].size() > static_cast<size_t>(kVqxMaxElements)) {
      *error = "operator " + std::to_string(binding.owner) + " (" + binding.name + ") needs " +
               std::to_string(baked[binding.owner].size()) + " keys; a project holds at most " +
               std::to_string(kVqxMaxElements) + " per operator";
      return false;
    }
    changed[binding.owner] = true;
  }
  for (int32_t i = 0; i < project->operatorcount; ++i) {
    if (!changed[i]) continue;
    VQX_Operator& op = project->operators[i];
    if (VqxAllocateKeys(&op, static_cast<int32_t>(baked[i].size())) != 0) {
      *error = "no memory for the keys of operator " + std::to_string(i);
      return false;
    }
    for (size_t k = 0; k < baked[i].size(); ++k) op.keys[k] = baked[i][k];
  }
  return true;
}
