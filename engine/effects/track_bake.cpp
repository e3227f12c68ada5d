// Baking value tracks into keys: a greedy cover of each key's milliseconds by the longest
// keys that stay within the tolerance, found by doubling and then halving the length.
#include "engine/effects/track_bake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/effects/operators.h"

namespace {

constexpr int64_t kLookAhead = 64;
constexpr double kTolerance = 0.5 + 1e-3;  // float evaluation of key and track on top of 0.5

int32_t whole(double v) { return static_cast<int32_t>(std::lround(std::clamp(v, -2147483000.0, 2147483000.0))); }

int32_t noRandom(int32_t) { return 0; }

// The key over [start, end] closest to the track: its ends are the track's values there,
// rounded down or up, preferring ends whose sum is even, so the middle value lies on the
// line between them.
VQX_Key keyBetween(int32_t start, int32_t end, const SyncTrack& track, const SyncTiming& timing, double* error) {
  const double a = track.ValueAt(timing.RowAt(start)), b = track.ValueAt(timing.RowAt(end));
  VQX_Key best{};
  *error = 1e300;
  for (double from : {std::floor(a), std::ceil(a)}) {
    for (double to : {std::floor(b), std::ceil(b)}) {
      const int32_t f = whole(from), t = whole(to);
      const int32_t mid = static_cast<int32_t>(std::floor((static_cast<double>(f) + t) / 2));
      const VQX_Key key{start, end, VQX_EASE_LINEAR, f, mid, t};
      const double e = SyncBakeError(key, track, timing);
      if (e < *error) *error = e, best = key;
    }
  }
  return best;
}

bool fits(int32_t start, int64_t end, const SyncTrack& track, const SyncTiming& timing) {
  double error = 0;
  keyBetween(start, static_cast<int32_t>(end), track, timing, &error);
  return error <= kTolerance;
}

// The keys covering [start, end].
void cover(int32_t start, int32_t end, const SyncTrack& track, const SyncTiming& timing, std::vector<VQX_Key>* out) {
  for (int32_t s = start; s <= end;) {
    // Longest e with a fitting key [s, e]: double while it fits, then halve the gap.
    int64_t good = s, step = 1;
    while (good + step <= end && fits(s, good + step, track, timing)) {
      good += step;
      step *= 2;
    }
    for (step /= 2; step > 0; step /= 2)
      if (good + step <= end && fits(s, good + step, track, timing)) good += step;
    // Rounding the ends makes the fit ragged (a longer key may fit where a shorter failed):
    // look a little further for the last one that does.
    for (int64_t e = good + 1; e <= std::min<int64_t>(end, good + kLookAhead); ++e)
      if (fits(s, e, track, timing)) good = e;
    double error = 0;
    out->push_back(keyBetween(s, static_cast<int32_t>(good), track, timing, &error));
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
