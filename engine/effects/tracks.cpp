// Sync tracks: keys sorted by row and their evaluation at fractional rows.
#include "engine/effects/tracks.h"

#include <algorithm>
#include <cmath>

namespace {

auto rowLess = [](const SyncKey& key, uint32_t row) { return key.row < row; };

}  // namespace

void SyncTrack::SetKey(const SyncKey& key) {
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key.row, rowLess);
  if (at != keys_.end() && at->row == key.row)
    *at = key;
  else
    keys_.insert(at, key);
}

bool SyncTrack::DeleteKey(uint32_t row) {
  auto at = std::lower_bound(keys_.begin(), keys_.end(), row, rowLess);
  if (at == keys_.end() || at->row != row) return false;
  keys_.erase(at);
  return true;
}

float SyncEase(uint8_t interpolation, float t) {
  switch (interpolation) {
    case SYNC_STEP: return 0;
    case SYNC_LINEAR: return t;
    case SYNC_SMOOTH: return t * t * (3 - 2 * t);
    case SYNC_RAMP: return t * t;
    default: return 0;
  }
}

float SyncTrack::ValueAt(double row) const {
  if (keys_.empty()) return 0;
  if (!(row >= keys_.front().row)) return keys_.front().value;  // before the first key, or NaN
  const double whole = std::floor(row);
  // The first key after floor(row); the segment starts at the key before it.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), whole,
                               [](double r, const SyncKey& key) { return r < key.row; });
  if (next == keys_.end()) return keys_.back().value;
  const SyncKey& key = *(next - 1);
  const float t = static_cast<float>((row - key.row) / (static_cast<double>(next->row) - key.row));
  return key.value + (next->value - key.value) * SyncEase(key.interpolation, t);
}

bool SyncTiming::Valid() const {
  return std::isfinite(beatsPerMin) && beatsPerMin > 0 && rowsPerBeat > 0;
}
